// The settings file on a real file system: kinds kept, private mode, atomic
// replacement, hand edits, corrupt files, refused names, and settings that
// outlive the process.
#include "Settings/AppSettings.h"
#include "Settings/JsonSettingsStore.h"
#include "support/ChildProcess.h"
#include "support/PrivateUserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kastorel;
using kastorel::testing::PrivateUserFolders;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string contentOf(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// Writes in place, keeping the inode, as an editor that truncates does.
void overwriteInPlace(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

struct stat statusOf(const fs::path& file)
{
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    return status;
}

// The kinds the settings tell apart; equality alone takes 2.0 for 2.
std::string kindOf(const json& value)
{
    if (value.is_number_integer())
        return "integer";
    if (value.is_number_float())
        return "fraction";
    if (value.is_boolean())
        return "truth value";
    if (value.is_string())
        return "text";
    if (value.is_array())
        return "list";
    return "other";
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Lowers the process's limit of open files to the lowest free descriptor,
// so every open fails with EMFILE until the limit is restored.
class NoFreeFileDescriptors {
public:
    NoFreeFileDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowestFree);
        rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(probe, -1);
        EXPECT_EQ(errno, EMFILE);
        if (probe >= 0)
            ::close(probe);
    }
    ~NoFreeFileDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    NoFreeFileDescriptors(const NoFreeFileDescriptors&) = delete;
    NoFreeFileDescriptors& operator=(const NoFreeFileDescriptors&) = delete;

private:
    rlimit m_saved {};
};

class JsonSettingsStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<JsonSettingsStore> open(std::string_view name = "test")
    {
        auto store = JsonSettingsStore::open(name);
        EXPECT_TRUE(store) << name;
        return store;
    }
    fs::path fileNamed(std::string_view name = "test") const
    {
        return folders.configFolder() / (std::string(name) + ".json");
    }

    PrivateUserFolders folders;
};

} // namespace

TEST_F(JsonSettingsStoreTest, EveryKindRoundTripsThroughTheFile)
{
    const std::pair<std::string, json> values[] = {
        { "integer", 42 },
        { "negative", -7 },
        { "largest", std::numeric_limits<std::int64_t>::max() },
        { "smallest", std::numeric_limits<std::int64_t>::min() },
        { "truth", true },
        { "falsehood", false },
        { "text", "Grüße, 漢字 \"quoted\"\n" },
        { "emptyText", "" },
        { "texts", json::array({ "firefox-esr", "keepassxc" }) },
        { "integers", json::array({ 3, 1, 4294967295LL }) },
        { "emptyList", json::array() },
        { "fraction", 2.5 },
    };
    {
        auto store = open();
        for (const auto& [key, value] : values)
            store->write(key, value);
        store->write("removed", 1);
        store->remove("removed");
        store->remove("neverThere");
    }
    // A new object: everything comes from the file.
    auto store = open();
    for (const auto& [key, value] : values) {
        auto stored = store->read(key);
        ASSERT_TRUE(stored) << key;
        EXPECT_EQ(*stored, value) << key;
        EXPECT_EQ(kindOf(*stored), kindOf(value)) << key;
    }
    EXPECT_FALSE(store->read("removed"));
    EXPECT_TRUE(json::parse(contentOf(fileNamed())).is_object());
}

TEST_F(JsonSettingsStoreTest, OneObjectServesEveryHolderOfAFile)
{
    auto first = open();
    auto second = open();
    EXPECT_EQ(first, second);
    EXPECT_NE(first, open("other"));
    EXPECT_EQ(first->file(), fileNamed());
}

// The last holder of a file's object may let go on one thread while another
// thread opens the same name: the opener still gets an object.
TEST_F(JsonSettingsStoreTest, OpeningWhileTheLastHolderLetsGoStillGivesAStore)
{
    // Other open stores, named to sort after the contested one, widen the
    // moment between finding its object and taking hold of it.
    std::vector<std::shared_ptr<JsonSettingsStore>> others;
    for (int i = 0; i < 2000; ++i)
        others.push_back(open("s" + std::to_string(i)));
    constexpr int rounds = 2000;
    std::atomic<int> refused = 0;
    auto openAndLetGo = [&] {
        for (int i = 0; i < rounds; ++i) {
            if (!JsonSettingsStore::open("contested"))
                ++refused;
        }
    };
    std::thread first(openAndLetGo);
    std::thread second(openAndLetGo);
    first.join();
    second.join();
    EXPECT_EQ(refused, 0);
}

TEST_F(JsonSettingsStoreTest, FileAndMadeFoldersArePrivate)
{
    setenv("XDG_CONFIG_HOME", (folders.configFolder() / "nested").c_str(), 1);
    auto store = open();
    store->write("captureInterval", 5);
    EXPECT_EQ(statusOf(folders.configFolder() / "nested" / "test.json").st_mode & 07777, 0600u);
    EXPECT_EQ(statusOf(folders.configFolder() / "nested").st_mode & 07777, 0700u);
    EXPECT_EQ(statusOf(folders.configFolder()).st_mode & 07777, 0700u);

    // A file the user opened up is private again once replaced.
    ::chmod(store->file().c_str(), 0644);
    store->write("captureInterval", 6);
    EXPECT_EQ(statusOf(store->file()).st_mode & 07777, 0600u);
}

TEST_F(JsonSettingsStoreTest, EveryWriteReplacesTheWholeFile)
{
    auto store = open();
    store->write("captureInterval", 5);
    ino_t before = statusOf(fileNamed()).st_ino;
    store->write("captureInterval", 6);
    EXPECT_NE(statusOf(fileNamed()).st_ino, before);
    EXPECT_EQ(namesIn(folders.configFolder()), std::vector<std::string> { "test.json" });
    EXPECT_EQ(json::parse(contentOf(fileNamed())), json({ { "captureInterval", 6 } }));
}

TEST_F(JsonSettingsStoreTest, ReadersNeverSeeAPartialFileAndNoWriteIsLost)
{
    auto store = open();
    // Big enough that a write takes several system calls' worth of bytes.
    json names = json::array();
    for (int i = 0; i < 1000; ++i)
        names.push_back("application-" + std::to_string(i) + ".bin");
    store->write("excludedBundleIDs", names);

    constexpr int rounds = 50;
    std::atomic<int> writersDone = 0;
    auto writer = [&](const std::string& key) {
        for (int i = 1; i <= rounds; ++i) {
            store->write(key, i);
            store->write("excludedBundleIDs", i % 2 ? json::array() : names);
        }
        ++writersDone;
    };
    std::thread first(writer, "first");
    std::thread second(writer, "second");

    int readsOfTheFile = 0;
    int partialFiles = 0;
    int readsOfTheStore = 0;
    int wrongKinds = 0;
    while (writersDone < 2) {
        json parsed = json::parse(contentOf(fileNamed()), nullptr, false);
        partialFiles += parsed.is_object() ? 0 : 1;
        ++readsOfTheFile;
        auto value = store->read("first");
        wrongKinds += value && !value->is_number_integer() ? 1 : 0;
        ++readsOfTheStore;
    }
    first.join();
    second.join();

    EXPECT_GT(readsOfTheFile, 0);
    EXPECT_EQ(partialFiles, 0);
    EXPECT_EQ(wrongKinds, 0);
    EXPECT_EQ(store->read("first"), json(rounds));
    EXPECT_EQ(store->read("second"), json(rounds));
    json onDisk = json::parse(contentOf(fileNamed()));
    EXPECT_EQ(onDisk["first"], rounds);
    EXPECT_EQ(onDisk["second"], rounds);
    EXPECT_EQ(namesIn(folders.configFolder()), std::vector<std::string> { "test.json" });
}

TEST_F(JsonSettingsStoreTest, HandEditIsSeenAtTheNextReadEvenWithinTheSameTick)
{
    auto store = open();
    store->write("captureInterval", 10);
    ASSERT_EQ(store->read("captureInterval"), json(10));

    // Same size, same inode, and the same timestamp, as a coarse file
    // system clock gives two writes within one tick.
    for (int interval : { 11, 12 }) {
        timespec stamps[2] = { statusOf(fileNamed()).st_atim, statusOf(fileNamed()).st_mtim };
        overwriteInPlace(fileNamed(), R"({"captureInterval": )" + std::to_string(interval) + "}");
        ASSERT_EQ(::utimensat(AT_FDCWD, fileNamed().c_str(), stamps, 0), 0);
        EXPECT_EQ(store->read("captureInterval"), json(interval));
    }

    // Replaced the way an editor that saves atomically does.
    fs::path edited = folders.configFolder() / "edited";
    std::ofstream(edited) << R"({"excludedBundleIDs": ["keepassxc"]})";
    fs::rename(edited, fileNamed());
    EXPECT_EQ(store->read("excludedBundleIDs"), json::array({ "keepassxc" }));
    EXPECT_FALSE(store->read("captureInterval"));

    fs::remove(fileNamed());
    EXPECT_FALSE(store->read("excludedBundleIDs"));

    // A write after a hand edit keeps what the edit added.
    std::ofstream(fileNamed()) << R"({"enabledDisplayIDs": [2]})";
    store->write("captureInterval", 30);
    EXPECT_EQ(json::parse(contentOf(fileNamed())), json({ { "captureInterval", 30 }, { "enabledDisplayIDs", { 2 } } }));
}

TEST_F(JsonSettingsStoreTest, HandEditOfAnOldFileIsSeen)
{
    fs::create_directories(folders.configFolder());
    std::ofstream(fileNamed()) << R"({"captureInterval": 11})";
    timespec anHourAgo[2] = { { time(nullptr) - 3600, 0 }, { time(nullptr) - 3600, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, fileNamed().c_str(), anHourAgo, 0), 0);

    auto store = open();
    EXPECT_EQ(store->read("captureInterval"), json(11));
    overwriteInPlace(fileNamed(), R"({"captureInterval": 12})");
    EXPECT_EQ(store->read("captureInterval"), json(12));
}

TEST_F(JsonSettingsStoreTest, UnusableFileReadsAsDefaultsAndIsKeptAsideAtTheNextWrite)
{
    const std::string contents[] = {
        "{\"captureInterval\": 5,",
        "not json at all",
        "[1, 2, 3]",
        "42",
        "\"text\"",
        "null",
        "{\"excludedBundleIDs\": [\"\xFF\"]}",
    };
    fs::create_directories(folders.configFolder());
    const fs::path aside = folders.configFolder() / "test.json.corrupt";
    for (const auto& content : contents) {
        fs::remove(aside);
        std::ofstream(fileNamed(), std::ios::binary | std::ios::trunc) << content;
        auto store = open();
        AppSettings settings(store, nullptr);
        EXPECT_EQ(settings.captureInterval(), 10) << content;
        EXPECT_TRUE(settings.excludedBundleIDs().empty()) << content;
        EXPECT_FALSE(fs::exists(aside)) << content;
        EXPECT_EQ(contentOf(fileNamed()), content) << "reads leave the file alone";

        settings.setOcrEnabled(false);
        EXPECT_EQ(contentOf(aside), content);
        EXPECT_EQ(json::parse(contentOf(fileNamed())), json({ { "ocrEnabled", false } })) << content;
        EXPECT_FALSE(settings.ocrEnabled());
    }
}

// Settings are flat; a file nested far deeper is kept aside like any bad
// file, and never walked level by level (which at 100,000 levels runs out of
// stack). Nesting up to the limit is kept, in the file and in the values.
TEST_F(JsonSettingsStoreTest, FileNestedTooDeeplyIsNoSettingsObject)
{
    const auto nested = [](std::size_t lists) {
        return R"({"captureInterval": 5, "deep": )" + std::string(lists, '[') + std::string(lists, ']') + "}";
    };
    struct Case {
        std::size_t lists;
        bool usable;
    };
    // The top object is the first level.
    for (const Case& c : { Case { 63, true }, Case { 64, false }, Case { 100000, false } }) {
        SCOPED_TRACE(c.lists);
        const std::string content = nested(c.lists);
        fs::remove_all(folders.configFolder());
        fs::create_directories(folders.configFolder());
        overwriteInPlace(fileNamed(), content);
        auto store = open();
        AppSettings settings(store, nullptr);
        EXPECT_EQ(settings.captureInterval(), c.usable ? 5 : 10);

        settings.setOcrEnabled(false);
        const json written = json::parse(contentOf(fileNamed()));
        EXPECT_EQ(written.contains("deep"), c.usable);
        EXPECT_EQ(written["ocrEnabled"], false);
        if (c.usable) {
            EXPECT_EQ(store->read("deep"), json::parse(nested(c.lists))["deep"]);
        } else {
            EXPECT_EQ(contentOf(folders.configFolder() / "test.json.corrupt"), content);
        }
    }
}

// Every bad hand edit is kept, each under a name of its own.
TEST_F(JsonSettingsStoreTest, EachUnusableFileIsKeptUnderANameOfItsOwn)
{
    fs::create_directories(folders.configFolder());
    auto store = open();
    const std::vector<std::string> edits { "{\"captureInterval\": 5,", "first", "second", "third" };
    for (const auto& edit : edits) {
        overwriteInPlace(fileNamed(), edit);
        store->write("captureInterval", 20);
    }
    // A name taken by something else is passed over, not replaced.
    const fs::path taken = folders.configFolder() / "test.json.corrupt-5";
    std::ofstream(taken) << "mine";
    overwriteInPlace(fileNamed(), "fifth");
    store->write("captureInterval", 20);

    EXPECT_EQ(namesIn(folders.configFolder()),
        (std::vector<std::string> { "test.json", "test.json.corrupt", "test.json.corrupt-2", "test.json.corrupt-3",
            "test.json.corrupt-4", "test.json.corrupt-5", "test.json.corrupt-6" }));
    EXPECT_EQ(contentOf(folders.configFolder() / "test.json.corrupt"), edits[0]);
    EXPECT_EQ(contentOf(folders.configFolder() / "test.json.corrupt-2"), edits[1]);
    EXPECT_EQ(contentOf(folders.configFolder() / "test.json.corrupt-3"), edits[2]);
    EXPECT_EQ(contentOf(folders.configFolder() / "test.json.corrupt-4"), edits[3]);
    EXPECT_EQ(contentOf(taken), "mine");
    EXPECT_EQ(contentOf(folders.configFolder() / "test.json.corrupt-6"), "fifth");
    EXPECT_EQ(json::parse(contentOf(fileNamed())), json({ { "captureInterval", 20 } }));
}

// Something at the settings path that is no regular file is never opened
// (a FIFO would block the program's start until a writer came) and never
// replaced or moved: it was put there on purpose. The store reads as empty
// and keeps its writes for the life of the process.
TEST_F(JsonSettingsStoreTest, WhatIsNoRegularFileIsNeitherOpenedNorReplaced)
{
    enum class Kind { Fifo, Folder, LinkToFifo };
    for (Kind kind : { Kind::Fifo, Kind::Folder, Kind::LinkToFifo }) {
        SCOPED_TRACE(static_cast<int>(kind));
        fs::remove_all(folders.configFolder());
        fs::create_directories(folders.configFolder());
        const fs::path fifo = folders.configFolder() / "pipe";
        if (kind == Kind::Folder) {
            fs::create_directory(fileNamed());
        } else if (kind == Kind::Fifo) {
            ASSERT_EQ(::mkfifo(fileNamed().c_str(), 0600), 0);
        } else {
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            fs::create_symlink("pipe", fileNamed());
        }
        const auto entriesBefore = namesIn(folders.configFolder());

        auto store = open();
        EXPECT_FALSE(store->read("captureInterval"));
        store->write("captureInterval", 7);
        EXPECT_EQ(store->read("captureInterval"), json(7));
        store->remove("captureInterval");
        store->write("ocrEnabled", false);
        EXPECT_EQ(store->read("ocrEnabled"), json(false));

        EXPECT_EQ(namesIn(folders.configFolder()), entriesBefore);
        const fs::file_status status = fs::symlink_status(fileNamed());
        const fs::file_type expected = kind == Kind::Fifo ? fs::file_type::fifo
            : kind == Kind::Folder                        ? fs::file_type::directory
                                                          : fs::file_type::symlink;
        EXPECT_EQ(status.type(), expected);
        if (kind == Kind::LinkToFifo) {
            EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
        }
    }
}

// A settings file kept elsewhere and linked in stays the one that is read:
// writes replace the file at the end of the links, in its own folder, and
// the links stay as they are.
TEST_F(JsonSettingsStoreTest, WritesGoThroughSymbolicLinksToTheirFile)
{
    struct Case {
        const char* name;
        const char* content; // nothing: the link dangles
        bool chained;
    };
    const Case cases[] = {
        { "a link to a settings file", R"({"captureInterval": 12})", false },
        { "a chain of links", R"({"captureInterval": 12})", true },
        { "a dangling link", nullptr, false },
        { "a link to a bad file", "not json", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folders.root() / "dotfiles");
        fs::remove_all(folders.configFolder());
        fs::create_directories(folders.configFolder());
        const fs::path dotfiles = folders.root() / "dotfiles";
        fs::create_directories(dotfiles / "links");
        const fs::path real = dotfiles / "kastorel.json";
        if (c.content)
            std::ofstream(real) << c.content;
        // Relative targets are taken from the link's own folder.
        if (c.chained) {
            fs::create_symlink("../kastorel.json", dotfiles / "links" / "middle");
            fs::create_symlink(dotfiles / "links" / "middle", fileNamed());
        } else {
            fs::create_symlink("../dotfiles/kastorel.json", fileNamed());
        }

        auto store = open();
        const bool readable = c.content && std::string_view(c.content) != "not json";
        EXPECT_EQ(store->read("captureInterval"), readable ? std::optional(json(12)) : std::nullopt);
        store->write("ocrEnabled", false);

        EXPECT_TRUE(fs::is_symlink(fileNamed()));
        EXPECT_EQ(fs::read_symlink(fileNamed()),
            c.chained ? dotfiles / "links" / "middle" : fs::path("../dotfiles/kastorel.json"));
        json expected = readable ? json({ { "captureInterval", 12 } }) : json::object();
        expected["ocrEnabled"] = false;
        EXPECT_EQ(json::parse(contentOf(real), nullptr, false), expected);
        EXPECT_EQ(namesIn(folders.configFolder()), std::vector<std::string> { "test.json" });
        const std::vector<std::string> keptAside { "kastorel.json", "kastorel.json.corrupt", "links" };
        const std::vector<std::string> replaced { "kastorel.json", "links" };
        EXPECT_EQ(namesIn(dotfiles), c.content && !readable ? keptAside : replaced);
        if (c.content && !readable) {
            EXPECT_EQ(contentOf(dotfiles / "kastorel.json.corrupt"), c.content);
        }
        EXPECT_EQ(statusOf(real).st_mode & 07777, 0600u);

        // The next process reads what was written, through the link.
        store.reset();
        EXPECT_EQ(open()->read("ocrEnabled"), json(false));
    }
}

// Links that lead nowhere that can be read or written (here a loop) leave
// everything as it is; the values live in the process.
TEST_F(JsonSettingsStoreTest, LinksThatLoopAreLeftAlone)
{
    fs::create_directories(folders.configFolder());
    fs::create_symlink("test.json", fileNamed());
    auto store = open();
    EXPECT_FALSE(store->read("captureInterval"));
    store->write("captureInterval", 8);
    EXPECT_EQ(store->read("captureInterval"), json(8));
    EXPECT_EQ(fs::read_symlink(fileNamed()), fs::path("test.json"));
    EXPECT_EQ(namesIn(folders.configFolder()), std::vector<std::string> { "test.json" });
}

// A file that exists but cannot be opened for the moment (no descriptor
// free) is neither read as empty nor moved aside: the store keeps what it
// knew, looks again at the next call, and a later write keeps every value.
TEST_F(JsonSettingsStoreTest, FileThatCannotBeOpenedForAMomentIsNotLost)
{
    fs::create_directories(folders.configFolder());
    const auto writeOldFile = [&](const std::string& content, time_t age) {
        overwriteInPlace(fileNamed(), content);
        timespec stamps[2] = { { time(nullptr) - age, 0 }, { time(nullptr) - age, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, fileNamed().c_str(), stamps, 0), 0);
    };
    writeOldFile(R"({"captureInterval": 30, "excludedBundleIDs": ["keepassxc"]})", 7200);
    auto store = open();
    {
        NoFreeFileDescriptors exhausted;
        EXPECT_FALSE(store->read("captureInterval")) << "nothing known yet";
    }
    EXPECT_EQ(store->read("captureInterval"), json(30));

    // Edited by hand, then looked at while no descriptor is free.
    writeOldFile(R"({"captureInterval": 31, "excludedBundleIDs": ["keepassxc"]})", 3600);
    {
        NoFreeFileDescriptors exhausted;
        EXPECT_EQ(store->read("captureInterval"), json(30)) << "what was known stays";
        EXPECT_EQ(store->read("excludedBundleIDs"), json::array({ "keepassxc" }));
    }
    EXPECT_EQ(store->read("captureInterval"), json(31));

    store->write("ocrEnabled", false);
    EXPECT_FALSE(fs::exists(folders.configFolder() / "test.json.corrupt"));
    EXPECT_EQ(json::parse(contentOf(fileNamed())),
        json({ { "captureInterval", 31 }, { "excludedBundleIDs", { "keepassxc" } }, { "ocrEnabled", false } }));
}

TEST_F(JsonSettingsStoreTest, EmptyFileIsAnEmptyStore)
{
    fs::create_directories(folders.configFolder());
    std::ofstream(fileNamed()) << "\n";
    auto store = open();
    EXPECT_FALSE(store->read("captureInterval"));
    store->write("captureInterval", 3);
    EXPECT_FALSE(fs::exists(folders.configFolder() / "test.json.corrupt"));
}

TEST_F(JsonSettingsStoreTest, TextThatIsNotUTF8NeverSpoilsTheFile)
{
    auto store = open();
    store->write("excludedBundleIDs", json::array({ "caf\xE9", "fine" }));
    store->write("captureInterval", 4);
    json onDisk = json::parse(contentOf(fileNamed()), nullptr, false);
    ASSERT_TRUE(onDisk.is_object());
    EXPECT_EQ(onDisk["captureInterval"], 4);
    EXPECT_EQ(onDisk["excludedBundleIDs"], json::array({ "caf\xEF\xBF\xBD", "fine" }));
}

TEST_F(JsonSettingsStoreTest, WriteThatCannotBeSavedIsStillReadInTheProcess)
{
    // A regular file where a folder should be: the file cannot be written.
    std::ofstream(folders.root() / "blocker") << "";
    setenv("XDG_CONFIG_HOME", (folders.root() / "blocker" / "config").c_str(), 1);
    auto store = open();
    store->write("captureInterval", 7);
    EXPECT_EQ(store->read("captureInterval"), json(7));
    store->remove("captureInterval");
    EXPECT_FALSE(store->read("captureInterval"));
}

TEST_F(JsonSettingsStoreTest, RefusedNamesFallBackToTheDefaultStore)
{
    const std::string refused[] = {
        "",
        ".",
        "..",
        "a/b",
        "/etc/passwd",
        "../escape",
        std::string("a\0b", 3),
        std::string(250, 'n'),
    };
    auto fallback = JsonSettingsStore::defaultStore();
    EXPECT_EQ(fallback->file(), folders.configFolder() / "settings_store_tests.json");
    for (const auto& name : refused) {
        EXPECT_FALSE(JsonSettingsStore::open(name)) << name;
        AppSettings settings(name);
        EXPECT_EQ(settings.defaults(), fallback) << name;
    }
    AppSettings settings("../escape");
    settings.setCaptureInterval(42);
    EXPECT_EQ(json::parse(contentOf(fallback->file()))["captureInterval"], 42);
    EXPECT_EQ(namesIn(folders.configFolder()), std::vector<std::string> { "settings_store_tests.json" });
    EXPECT_EQ(namesIn(folders.root()), (std::vector<std::string> { "config", "home" }));

    for (std::string_view accepted : { "org.kastorel.Kastorel", "with spaces", ".hidden", "n" })
        EXPECT_TRUE(JsonSettingsStore::open(accepted)) << accepted;
}

TEST_F(JsonSettingsStoreTest, ReadingDefaultsWritesNothing)
{
    AppSettings settings("org.kastorel.Test");
    EXPECT_EQ(settings.captureInterval(), 10);
    EXPECT_FALSE(settings.retentionDays());
    EXPECT_TRUE(settings.ocrEnabled());
    EXPECT_FALSE(fs::exists(folders.configFolder()));
}

TEST_F(JsonSettingsStoreTest, AFreshProcessReadsWhatAnEarlierOneWrote)
{
    {
        AppSettings settings("org.kastorel.Test");
        settings.setCaptureInterval(42);
        settings.setCompression(CompressionLevel::high);
        settings.setEnabledDisplayIDs({ 3, 1 });
        settings.setExcludedBundleIDs({ "keepassxc" });
        settings.setRetentionDays(0);
        settings.setOcrEnabled(false);
        settings.setStorageLocation("/srv/captures");
    }
    auto run = kastorel::testing::runTestInChild("FreshProcess.ReadsWhatAnEarlierRunWrote");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(run.finished);
}

TEST(FreshProcess, ReadsWhatAnEarlierRunWrote)
{
    if (!kastorel::testing::isChildRun())
        GTEST_SKIP() << "runs in a child of AFreshProcessReadsWhatAnEarlierOneWrote";
    AppSettings settings("org.kastorel.Test");
    EXPECT_EQ(settings.captureInterval(), 42);
    EXPECT_EQ(settings.compression(), CompressionLevel::high);
    EXPECT_EQ(settings.enabledDisplayIDs(), (std::vector<std::uint32_t> { 3, 1 }));
    EXPECT_EQ(settings.excludedBundleIDs(), std::vector<std::string> { "keepassxc" });
    EXPECT_EQ(settings.retentionDays(), 0);
    EXPECT_FALSE(settings.ocrEnabled());
    EXPECT_EQ(settings.storageLocation(), fs::path("/srv/captures"));
    EXPECT_EQ(settings.ocrLanguage(), "auto");
    kastorel::testing::markChildFinished();
}
