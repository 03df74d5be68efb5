// The page generator: the rows it writes into the template, the escaping
// that keeps recognised text from becoming markup, the image URLs, and the
// atomic write of the page file.
#include "Timeline/TimelineHTML.h"

#include "FileURL.h"
#include "Platform/PerUserFolders.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

using namespace kastorel;
using kastorel::testing::ScopedEnvironment;
using kastorel::testing::TemporaryDirectory;
namespace fs = std::filesystem;

namespace {

Capture capture(std::string imagePath, std::optional<std::string> ocrText,
    std::optional<std::string> aiSummary = std::nullopt, Timestamp at = Timestamp{})
{
    return Capture(std::nullopt, at, 1, std::move(imagePath), std::nullopt, std::nullopt, std::move(ocrText),
        std::move(aiSummary), false);
}

// The page minus the template around the data slot: checks that the page is
// the template with exactly the slot replaced, and returns the slot's text.
std::string dataText(const std::string& page)
{
    const std::string_view pageTemplate = TimelineHTML::pageTemplate();
    const std::size_t slot = pageTemplate.find(TimelineHTML::dataPlaceholder);
    const std::string_view before = pageTemplate.substr(0, slot);
    const std::string_view after = pageTemplate.substr(slot + TimelineHTML::dataPlaceholder.size());
    EXPECT_TRUE(page.starts_with(before));
    EXPECT_TRUE(page.ends_with(after));
    if (page.size() < before.size() + after.size())
        return {};
    return page.substr(before.size(), page.size() - before.size() - after.size());
}

nlohmann::json rows(const std::vector<Capture>& captures, const fs::path& storageDir = "/data")
{
    return nlohmann::json::parse(dataText(TimelineHTML::render(captures, storageDir)));
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::size_t occurrences(std::string_view text, std::string_view part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(TimelinePageTemplate, HasOneDataSlotAndIsAWholePage)
{
    const std::string_view page = TimelineHTML::pageTemplate();
    EXPECT_EQ(occurrences(page, TimelineHTML::dataPlaceholder), 1u);
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
    EXPECT_NE(page.find("const data = /*__DATA__*/[];"), std::string_view::npos);
    EXPECT_TRUE(page.ends_with("</html>\n"));
}

TEST(TimelineHTMLRender, EmptyListGivesEmptyArray)
{
    EXPECT_EQ(dataText(TimelineHTML::render({}, "/data")), "[]");
}

TEST(TimelineHTMLRender, OneRowPerCaptureInTheGivenOrderWithAllFourMembers)
{
    using namespace std::chrono;
    const Timestamp newer{microseconds{1'700'000'123'456'789}};
    const Timestamp older{microseconds{1'600'000'000'000'000}};
    const auto result = rows({
        capture("captures/2024/01/02/b.jpg", "second", "summary", newer),
        capture("captures/2024/01/02/a.jpg", std::nullopt, std::nullopt, older),
    });
    ASSERT_EQ(result.size(), 2u);
    EXPECT_DOUBLE_EQ(result[0]["ts"].get<double>(), 1'700'000'123.456789);
    EXPECT_EQ(result[0]["img"], "file:///data/captures/2024/01/02/b.jpg");
    EXPECT_EQ(result[0]["text"], "second");
    EXPECT_EQ(result[0]["ai"], "summary");
    EXPECT_EQ(result[1]["ts"].get<double>(), 1'600'000'000.0);
    // Absent texts are empty strings, never null.
    EXPECT_EQ(result[1]["text"], "");
    EXPECT_EQ(result[1]["ai"], "");
    for (const auto& row : result)
        EXPECT_EQ(row.size(), 4u);
}

TEST(TimelineHTMLRender, TrimsUnicodeWhiteSpaceAndLineBreaksAtBothEndsOnly)
{
    const struct {
        std::string raw;
        std::string kept;
    } cases[] = {
        {"  \n\nline one\n\nline two\n \n", "line one\n\nline two"},
        {"\t\v\f\r\n text \r\n", "text"},
        {"\u0085\u2028\u2029inner \u2028 break\u2029\u0085", "inner \u2028 break"},
        {"\u00A0\u3000\u2003wide\u202F\u205F", "wide"},
        // Zero-width space is a format character, not white space.
        {"\u200Bzero\u200B", "\u200Bzero\u200B"},
        {" \t \u3000 ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto result = rows({capture("a.jpg", c.raw, c.raw)});
        EXPECT_EQ(result[0]["text"], c.kept);
        EXPECT_EQ(result[0]["ai"], c.kept);
    }
}

TEST(TimelineHTMLRender, NoLessThanSignReachesThePageData)
{
    const std::string hostile = "</script><script>alert(1)</script> <!-- a < b & c > d \"q\"";
    const std::string page = TimelineHTML::render({capture("a.jpg", hostile, "<b>")}, "/data");
    const std::string data = dataText(page);
    EXPECT_EQ(data.find('<'), std::string::npos);
    EXPECT_NE(data.find("\\u003c/script>"), std::string::npos);
    // Read back as JSON (and so as a script literal) the text is unchanged.
    const auto result = nlohmann::json::parse(data);
    EXPECT_EQ(result[0]["text"], hostile);
    EXPECT_EQ(result[0]["ai"], "<b>");
    // The page's own </script> is the only one.
    EXPECT_EQ(occurrences(page, "</script>"), 1u);
}

TEST(TimelineHTMLRender, DataHoldingThePlaceholderStaysAsItIs)
{
    const std::string text = "before /*__DATA__*/[] after";
    const std::string page = TimelineHTML::render({capture("a.jpg", text), capture("b.jpg", text)}, "/data");
    const auto result = nlohmann::json::parse(dataText(page));
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0]["text"], text);
    EXPECT_EQ(result[1]["text"], text);
}

TEST(TimelineHTMLRender, TextThatIsNotUTF8GivesNoRows)
{
    EXPECT_EQ(dataText(TimelineHTML::render({capture("a.jpg", "ok"), capture("b.jpg", "bad \xC3(")}, "/data")),
        "[]");
}

TEST(TimelineHTMLRender, ImageURLs)
{
    const struct {
        const char* storageDir;
        const char* imagePath;
        const char* url;
    } cases[] = {
        {"/home/me/.local/share/Kastorel", "captures/2024/05/06/x.jpg",
            "file:///home/me/.local/share/Kastorel/captures/2024/05/06/x.jpg"},
        {"/data/", "captures/x.jpg", "file:///data/captures/x.jpg"},
        {"/my data/#1", "captures/50% off?.jpg", "file:///my%20data/%231/captures/50%25%20off%3F.jpg"},
        {"/donn\u00E9es", "\u5199\u771F.jpg", "file:///donn%C3%A9es/%E5%86%99%E7%9C%9F.jpg"},
        // Imported records carry the archive image's full path.
        {"/data", "/archive/screenshots/s 1.png", "file:///archive/screenshots/s%201.png"},
        // Characters that mean something in markup or a URL never pass raw.
        {"/data", "a\"b'c<d>e&f.jpg", "file:///data/a%22b%27c%3Cd%3Ee%26f.jpg"},
        {"/data", "back\\slash;x=1,+@!.jpg", "file:///data/back%5Cslash%3Bx%3D1%2C%2B%40%21.jpg"},
        {"/data", "keep-._~:/x.jpg", "file:///data/keep-._~:/x.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imagePath);
        EXPECT_EQ(rows({capture(c.imagePath, "t")}, c.storageDir)[0]["img"], c.url);
    }
}

TEST(TimelineHTMLRender, RelativeStorageFolderStillGivesAnAbsoluteURL)
{
    const std::string expected = fileURL(fs::current_path() / "store" / "x.jpg");
    EXPECT_EQ(rows({capture("x.jpg", "t")}, "store")[0]["img"], expected);
    EXPECT_TRUE(expected.starts_with("file:///"));
}

class TimelineHTMLWrite : public ::testing::Test {
protected:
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
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // Nothing but the page is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(runtime.path()), fs::directory_iterator{}), 1);
}

TEST_F(TimelineHTMLWrite, ReplacesTheEarlierFileWholeInsteadOfRewritingIt)
{
    const fs::path file = runtime / "kastorel-timeline.html";
    std::ofstream(file) << "earlier page";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
            | fs::perms::others_read);
    // A second name for the earlier file: a rewrite in place would show
    // through it, a replacement leaves it as it was.
    fs::create_hard_link(file, runtime / "earlier");

    TimelineHTML::write(captures, "/data");
    EXPECT_EQ(readFile(runtime / "earlier"), "earlier page");
    EXPECT_EQ(readFile(file), TimelineHTML::render(captures, "/data"));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TimelineHTMLWrite, MissingFolderStillGivesTheURLAndWritesNothing)
{
    environment.set("XDG_RUNTIME_DIR", (runtime / "gone").string());
    environment.set("HOME", (home / "gone").string());
    const std::string url = TimelineHTML::write(captures, "/data");
    EXPECT_EQ(url, "file://" + (home / "gone" / "kastorel-timeline.html").string());
    EXPECT_FALSE(fs::exists(home / "gone"));
    EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST_F(TimelineHTMLWrite, FolderThatCannotHoldFilesStillGivesTheURL)
{
    // Root ignores permission bits, so the folder is a plain file instead.
    std::ofstream(runtime / "not-a-folder") << "x";
    environment.set("XDG_RUNTIME_DIR", (runtime / "not-a-folder").string());
    environment.set("HOME", (runtime / "not-a-folder").string());
    EXPECT_EQ(TimelineHTML::write(captures, "/data"),
        "file://" + (runtime / "not-a-folder" / "kastorel-timeline.html").string());
    EXPECT_EQ(readFile(runtime / "not-a-folder"), "x");
}

TEST_F(TimelineHTMLWrite, PageFolderPrefersAnExistingRuntimeFolderOverHome)
{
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
        if (c.runtimeValue)
            environment.set("XDG_RUNTIME_DIR", *c.runtimeValue);
        else
            environment.unset("XDG_RUNTIME_DIR");
        EXPECT_EQ(perUserFallbackFolder(), home.path());
        EXPECT_EQ(TimelineHTML::pageFile(), home / "kastorel-timeline.html");
    }
}

} // namespace
