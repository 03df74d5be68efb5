// Where a tick's image files go and what they hold: the local calendar
// folders, the file name, the JPEG quality, and the failures that leave a
// record pointing at a missing file.
#include "SchedulerFakes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

using namespace kastorel;
using namespace kastorel::testing;
using namespace std::chrono;

namespace {

Timestamp at(int y, unsigned m, unsigned d, hours h, minutes min, seconds s, milliseconds ms = {})
{
    return Timestamp(sys_days(year(y) / month(m) / day(d)) + h + min + s + ms);
}

std::vector<std::uint8_t> contentsOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Sets the process's time zone for one test and puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_previous = old;
        set(zone);
    }
    ~TimeZone() { set(m_previous ? m_previous->c_str() : nullptr); }

    static void set(const char* zone)
    {
        if (zone)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_previous;
};

// While it lives, no file of this process may grow past a few bytes: a
// write beyond fails as on a full disk.
class TinyFileLimit {
public:
    TinyFileLimit()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = m_previous;
        tiny.rlim_cur = 4;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~TinyFileLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }
    TinyFileLimit(const TinyFileLimit&) = delete;
    TinyFileLimit& operator=(const TinyFileLimit&) = delete;

private:
    rlimit m_previous {};
    void (*m_signal)(int) = nullptr;
};

// Makes a file immutable while it lives: the system then refuses every new
// name for it, as a file system without links does.
class ImmutableFile {
public:
    explicit ImmutableFile(const std::filesystem::path& file)
        : m_descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC))
    {
        int flags = 0;
        if (m_descriptor >= 0 && ::ioctl(m_descriptor, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_set = ::ioctl(m_descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~ImmutableFile()
    {
        int flags = 0;
        if (m_set && ::ioctl(m_descriptor, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_descriptor, FS_IOC_SETFLAGS, &flags);
        }
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool isSet() const { return m_set; }

private:
    int m_descriptor;
    bool m_set = false;
};

class SaveImageTest : public SchedulerTest {
protected:
    Capture onlyRecord()
    {
        auto records = db->inserted();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? Capture(Timestamp(), 0, "", false) : records.front();
    }
};

} // namespace

TEST_F(SaveImageTest, FileLiesInTheLocalCalendarFolderNamedByItsSeconds)
{
    struct Case {
        const char* zone;
        Timestamp now;
        std::uint32_t display;
        const char* path;
    };
    const Case cases[] = {
        { "UTC0", at(2026, 3, 5, 9h, 30min, 15s), 1, "captures/2026/03/05/1772703015_1.jpg" },
        { "UTC0", at(2026, 3, 5, 9h, 30min, 15s, 999ms), 2, "captures/2026/03/05/1772703015_2.jpg" },
        // Nine hours ahead of UTC the evening is already the next morning.
        { "JST-9", at(2026, 3, 5, 23h, 30min, 0s), 2, "captures/2026/03/06/1772753400_2.jpg" },
        // Five hours behind, the early morning is still the day before.
        { "EST5", at(2026, 1, 1, 3h, 0min, 0s), 7, "captures/2025/12/31/1767236400_7.jpg" },
        { "UTC0", at(2026, 3, 5, 9h, 30min, 15s), 4294967295u, "captures/2026/03/05/1772703015_4294967295.jpg" },
        // The year carries no padding; the seconds are cut toward zero.
        { "UTC0", at(999, 7, 1, 12h, 0min, 0s), 1, "captures/999/07/01/-30626078400_1.jpg" },
        { "UTC0", at(1969, 12, 31, 23h, 59min, 59s, 500ms), 1, "captures/1969/12/31/0_1.jpg" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        TimeZone zone(test.zone);
        clock = [&] { return test.now; };
        capturer->respondWith([&](const auto&) {
            return std::vector<DisplayFrame> { { test.display, frameOfDisplay(test.display) } };
        });
        db = std::make_shared<FakeDatabase>();

        makeScheduler()->tick();

        auto record = onlyRecord();
        EXPECT_EQ(record.imagePath, test.path);
        EXPECT_EQ(record.displayID, test.display);
        EXPECT_EQ(contentsOf(storage / test.path), FakeEncoder::jpegOf(test.display));
    }
}

TEST_F(SaveImageTest, RecordTimeIsReadAfterTheFileIsNamed)
{
    TimeZone zone("UTC0");
    std::vector<Timestamp> readings { at(2026, 3, 5, 23h, 59min, 59s, 900ms), at(2026, 3, 6, 0h, 0min, 0s, 100ms) };
    std::size_t next = 0;
    clock = [&] { return readings.at(next++); };
    makeScheduler()->tick();
    auto record = onlyRecord();
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(record.imagePath, "captures/2026/03/05/1772755199_1.jpg");
    EXPECT_EQ(record.capturedAt, readings[1]);
}

// Another capture's file, or anything else of that name, is never replaced:
// the new image takes the first free numbered name, and the usual name stays
// what it always is when it is free.
TEST_F(SaveImageTest, ATakenNameGetsTheFirstFreeNumber)
{
    struct Case {
        std::vector<std::string> taken;
        const char* path;
    };
    const std::string day = "captures/2026/03/05/";
    const Case cases[] = {
        { {}, "captures/2026/03/05/1772703015_1.jpg" },
        { { "1772703015_1.jpg" }, "captures/2026/03/05/1772703015_1_2.jpg" },
        { { "1772703015_1.jpg", "1772703015_1_2.jpg" }, "captures/2026/03/05/1772703015_1_3.jpg" },
        { { "1772703015_1.jpg", "1772703015_1_3.jpg" }, "captures/2026/03/05/1772703015_1_2.jpg" },
        // A pending file left by a run that ended mid-save holds its name
        // until the next start clears it.
        { { ".pending/2026+03+05+1772703015_1.jpg.part" }, "captures/2026/03/05/1772703015_1_2.jpg" },
    };
    TimeZone zone("UTC0");
    clock = [] { return at(2026, 3, 5, 9h, 30min, 15s); };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        TemporaryDirectory folderForCase;
        storage = folderForCase.path();
        db = std::make_shared<FakeDatabase>();
        for (const auto& name : test.taken) {
            auto file = name.starts_with(".") ? storage / "captures" / name : storage / day / name;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << "earlier " << name;
        }

        makeScheduler()->tick();

        EXPECT_EQ(onlyRecord().imagePath, test.path);
        EXPECT_EQ(contentsOf(storage / test.path), FakeEncoder::jpegOf(1));
        for (const auto& name : test.taken) {
            auto file = name.starts_with(".") ? storage / "captures" / name : storage / day / name;
            std::ifstream in(file);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(text, "earlier " + name);
        }
    }
}

TEST_F(SaveImageTest, ImagesAreTheUsersAloneAndSoAreTheirFolders)
{
    TimeZone zone("UTC0");
    clock = [] { return at(2026, 3, 5, 9h, 30min, 15s); };
    mode_t previous = ::umask(022);
    makeScheduler()->tick();
    ::umask(previous);
    auto modeOf = [](const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    };
    EXPECT_EQ(modeOf(storage / "captures/2026/03/05/1772703015_1.jpg"), 0600u);
    for (const char* folder :
        { "captures", "captures/2026", "captures/2026/03", "captures/2026/03/05", "captures/.pending" })
        EXPECT_EQ(modeOf(storage / folder), 0700u) << folder;
}

TEST_F(SaveImageTest, FailuresOnTheWayToTheFileStillStoreTheRecord)
{
    enum class Failure { encoder, folder, write };
    struct Case {
        const char* name;
        Failure failure;
    };
    const Case cases[] = { { "encoder fails", Failure::encoder }, { "folder cannot be made", Failure::folder },
        { "file cannot be written", Failure::write } };
    const auto now = at(2026, 3, 5, 9h, 30min, 15s);
    const std::string path = "captures/2026/03/05/1772703015_1.jpg";
    TimeZone zone("UTC0");
    clock = [&] { return now; };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryDirectory folderForCase;
        storage = folderForCase.path();
        encoder = std::make_shared<FakeEncoder>();
        db = std::make_shared<FakeDatabase>();
        switch (test.failure) {
        case Failure::encoder:
            encoder->fails = true;
            break;
        case Failure::folder:
            // A plain file where the image tree should begin.
            std::ofstream(storage / "captures") << "in the way";
            break;
        case Failure::write:
            // A plain file where the folder of files being written should be.
            std::filesystem::create_directories(storage / "captures");
            std::ofstream(storage / "captures/.pending") << "in the way";
            break;
        }

        makeScheduler()->tick();

        EXPECT_EQ(onlyRecord().imagePath, path);
        EXPECT_EQ(encoder->qualities().size(), 1u);
        EXPECT_FALSE(std::filesystem::is_regular_file(storage / path));
    }
}

// A record whose image could not be written keeps its name: the program
// started again within the same second hands out other names, and once
// retention has deleted that record its name is free again.
TEST_F(SaveImageTest, ANameARecordHoldsIsNeverHandedOutAgain)
{
    const auto now = at(2026, 3, 5, 9h, 30min, 15s);
    const std::string day = "captures/2026/03/05/";
    TimeZone zone("UTC0");
    clock = [&] { return now; };
    for (bool encoderFails : { true, false }) {
        SCOPED_TRACE(encoderFails ? "the encoder fails" : "the file cannot be written");
        TemporaryDirectory folderForCase;
        storage = folderForCase.path();
        encoder = std::make_shared<FakeEncoder>();
        db = std::make_shared<FakeDatabase>();
        encoder->fails = encoderFails;
        {
            std::optional<TinyFileLimit> fullDisk;
            if (!encoderFails)
                fullDisk.emplace();
            makeScheduler()->tick();
        }
        encoder->fails = false;
        makeScheduler()->tick();
        makeScheduler()->tick();

        std::vector<std::string> paths;
        for (const auto& record : db->inserted())
            paths.push_back(record.imagePath);
        ASSERT_EQ(paths, (std::vector<std::string> { day + "1772703015_1.jpg", day + "1772703015_1_2.jpg",
                             day + "1772703015_1_3.jpg" }));
        EXPECT_FALSE(std::filesystem::exists(storage / paths[0]));
        EXPECT_EQ(contentsOf(storage / paths[1]), FakeEncoder::jpegOf(1));
        EXPECT_EQ(contentsOf(storage / paths[2]), FakeEncoder::jpegOf(1));

        CaptureImageTree(storage).removeImages({ paths[0] });
        makeScheduler()->tick();
        EXPECT_EQ(db->inserted().back().imagePath, paths[0]);
        EXPECT_EQ(contentsOf(storage / paths[0]), FakeEncoder::jpegOf(1));
    }
}

// An unchanged frame whose previous file cannot have another name: its
// bytes are written into a file of their own, with the same name, bytes and
// permissions as any, and the next unchanged frame shares that one.
TEST_F(SaveImageTest, AnImageThatCannotShareItsBytesGetsThemWritten)
{
    namespace fs = std::filesystem;
    TimeZone zone("UTC0");
    clock = [] { return at(2026, 3, 5, 9h, 30min, 15s); };
    auto scheduler = makeScheduler();
    scheduler->tick();
    const fs::path first = storage / db->inserted().back().imagePath;
    std::vector<fs::path> later;
    {
        ImmutableFile refusing(first);
        if (!refusing.isSet())
            GTEST_SKIP() << "this file system, or this user, cannot make a file immutable";
        scheduler->tick();
        later.push_back(storage / db->inserted().back().imagePath);
        scheduler->tick();
        later.push_back(storage / db->inserted().back().imagePath);
    }
    EXPECT_EQ(later[0], storage / "captures/2026/03/05/1772703015_1_2.jpg");
    EXPECT_EQ(contentsOf(later[0]), FakeEncoder::jpegOf(1));
    EXPECT_FALSE(fs::equivalent(first, later[0]));
    struct stat status {};
    ASSERT_EQ(::stat(later[0].c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_nlink, 2u);
    EXPECT_TRUE(fs::equivalent(later[0], later[1]));
    EXPECT_EQ(fs::hard_link_count(first), 1u);
    EXPECT_TRUE(fs::is_empty(storage / "captures/.pending"));
}

TEST_F(SaveImageTest, CompressionSettingGivesTheEncodersQuality)
{
    struct Case {
        std::optional<std::string> stored;
        double quality;
    };
    const Case cases[] = {
        { std::nullopt, 1.0 },
        { "none", 1.0 },
        { "low", 0.85 },
        { "medium", 0.7 },
        { "high", 0.5 },
        { "High", 1.0 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.stored.value_or("(absent)"));
        if (test.stored)
            store->write("compression", *test.stored);
        encoder = std::make_shared<FakeEncoder>();
        makeScheduler()->tick();
        EXPECT_EQ(encoder->qualities(), std::vector<double> { test.quality });
    }
}
