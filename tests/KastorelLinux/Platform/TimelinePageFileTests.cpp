// The timeline page file on Linux: written for the user alone into the
// runtime folder (else the home folder), replaced whole, and its URL given
// even when it cannot be written.
#include "Timeline/TimelineHTML.h"

#include "Platform/PerUserFolders.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

using namespace kastorel;
using kastorel::testing::ScopedEnvironment;
using kastorel::testing::TemporaryDirectory;
namespace fs = std::filesystem;

namespace {

// Tests that TimelineHTML::write puts the rendered page into the per-user folder with owner-only
// permissions, replaces an earlier page by a new file rather than rewriting it, and still returns
// a file URL when the folder is missing or is a plain file. The fixture points XDG_RUNTIME_DIR and
// HOME at two temporary folders, and single tests move them elsewhere. The last test checks that
// perUserFallbackFolder and pageFile choose home when the runtime variable is unset, empty,
// missing or relative.
Capture capture(std::string imagePath, std::optional<std::string> ocrText)
{
    return Capture(std::nullopt, Timestamp{}, 1, std::move(imagePath), std::nullopt, std::nullopt, std::move(ocrText),
        std::nullopt, false);
}

// Reads raw bytes so the page can be compared byte for byte with what render produces.
std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class TimelineHTMLWrite : public ::testing::Test {
protected:
    // The members are built before this body runs, so both temporary folders exist by the time the
    // variables point at them.
    TimelineHTMLWrite()
    {
        environment.set("XDG_RUNTIME_DIR", runtime.path().string());
        environment.set("HOME", home.path().string());
    }

    TemporaryDirectory runtime;
    TemporaryDirectory home;
    ScopedEnvironment environment;
    const std::vector<Capture> captures{capture("captures/a.jpg", "screen text")};
};

TEST_F(TimelineHTMLWrite, WritesTheRenderedPageForTheUserOnlyAndReturnsItsURL)
{
    const std::string url = TimelineHTML::write(captures, "/data");
    const fs::path file = runtime / "kastorel-timeline.html";
    EXPECT_EQ(url, "file://" + file.string());
    EXPECT_EQ(readFile(file), TimelineHTML::render(captures, "/data"));
    // Masking drops the bits beyond the read, write and execute ones, so the check is exactly
    // 0600.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    // Nothing but the page is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(runtime.path()), fs::directory_iterator{}), 1);
}

TEST_F(TimelineHTMLWrite, ReplacesTheEarlierFileWholeInsteadOfRewritingIt)
{
    const fs::path file = runtime / "kastorel-timeline.html";
    std::ofstream(file) << "earlier page";
    // The earlier file is made readable by group and others, so the later check can only pass if
    // the new page carries its own 0600 bits rather than the old file's.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
            | fs::perms::others_read);
    // A second name for the earlier file: a rewrite in place would show
    // through it, a replacement leaves it as it was.
    fs::create_hard_link(file, runtime / "earlier");

    TimelineHTML::write(captures, "/data");
    EXPECT_EQ(readFile(runtime / "earlier"), "earlier page");
    EXPECT_EQ(readFile(file), TimelineHTML::render(captures, "/data"));
    // The check has no mask here, so any extra bit on the replacement fails it.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TimelineHTMLWrite, MissingFolderStillGivesTheURLAndWritesNothing)
{
    // Both folders now name paths that do not exist. The expected URL below shows that the home
    // path is the one chosen.
    environment.set("XDG_RUNTIME_DIR", (runtime / "gone").string());
    environment.set("HOME", (home / "gone").string());
    const std::string url = TimelineHTML::write(captures, "/data");
    EXPECT_EQ(url, "file://" + (home / "gone" / "kastorel-timeline.html").string());
    // Write must not create the missing folder.
    EXPECT_FALSE(fs::exists(home / "gone"));
    EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST_F(TimelineHTMLWrite, FolderThatCannotHoldFilesStillGivesTheURL)
{
    // Root ignores permission bits, so the folder is a plain file instead.
    std::ofstream(runtime / "not-a-folder") << "x";
    // A path beneath a regular file cannot be created, so the write has to fail.
    environment.set("XDG_RUNTIME_DIR", (runtime / "not-a-folder").string());
    environment.set("HOME", (runtime / "not-a-folder").string());
    EXPECT_EQ(TimelineHTML::write(captures, "/data"),
        "file://" + (runtime / "not-a-folder" / "kastorel-timeline.html").string());
    // The failed write leaves the plain file's content as it was.
    EXPECT_EQ(readFile(runtime / "not-a-folder"), "x");
}

TEST_F(TimelineHTMLWrite, PageFolderPrefersAnExistingRuntimeFolderOverHome)
{
    // The fixture's runtime folder exists, so it is preferred here.
    EXPECT_EQ(perUserFallbackFolder(), runtime.path());

    const struct {
        const char* name;
        std::optional<std::string> runtimeValue;
    } fallsBackToHome[] = {
        {"unset", std::nullopt},
        {"empty", ""},
        {"missing", (runtime / "missing").string()},
        {"relative", "relative/folder"},
    };
    for (const auto& c : fallsBackToHome) {
        SCOPED_TRACE(c.name);
        // Only XDG_RUNTIME_DIR changes between cases, and HOME stays at the existing temporary
        // folder.
        if (c.runtimeValue)
            environment.set("XDG_RUNTIME_DIR", *c.runtimeValue);
        else
            environment.unset("XDG_RUNTIME_DIR");
        EXPECT_EQ(perUserFallbackFolder(), home.path());
        // The page file sits directly in whichever folder was chosen.
        EXPECT_EQ(TimelineHTML::pageFile(), home / "kastorel-timeline.html");
    }
}

} // namespace
