// The page generator: the rows it writes into the template, the escaping
// that keeps recognised text from becoming markup, and the image URLs. (The
// page file's folder is each platform's: its writing is tested there.)
#include "Timeline/TimelineHTML.h"

#include "FileURL.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace kastorel;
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

// A path below the root of absolute paths here ("/" on POSIX, the current
// drive on Windows), from UTF-8 text, and the start of the file URL of that
// root ("file:///", or "file:///Z:/").
fs::path belowRoot(std::string_view utf8)
{
    return fs::absolute("/") / fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string rootURL()
{
    const std::string root = fs::absolute("/").generic_string();
    return "file://" + (root.starts_with('/') ? root : "/" + root);
}

nlohmann::json rows(const std::vector<Capture>& captures, const fs::path& storageDir = belowRoot("data"))
{
    return nlohmann::json::parse(dataText(TimelineHTML::render(captures, storageDir)));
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
    EXPECT_EQ(result[0]["img"], rootURL() + "data/captures/2024/01/02/b.jpg");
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

TEST(TimelineHTMLRender, BytesThatAreNotUTF8ShowAsReplacementCharactersAndEveryRowStays)
{
    // Each ill-formed sequence gives one U+FFFD, as a browser decodes it:
    // a lead byte with too few trail bytes is one sequence, a byte that can
    // start none is one on its own.
    const struct {
        std::string raw;
        std::string shown;
    } cases[] = {
        {"bad \xC3(", "bad \uFFFD("},
        {"\xFF\xFE text", "\uFFFD\uFFFD text"},
        {"cut short \xE2\x82", "cut short \uFFFD"},
        {"\xE2\x82 cut short", "\uFFFD cut short"},
        {"surrogate \xED\xA0\x80", "surrogate \uFFFD\uFFFD\uFFFD"},
        {"overlong \xC0\xAF", "overlong \uFFFD\uFFFD"},
        {"past the last code point \xF4\x90\x80\x80", "past the last code point \uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\x80\xBF\xE2\x82\xAC", "\uFFFD\uFFFD\u20AC"},
        {"  \xFF  \n", "\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto result = rows({capture("a.jpg", "before"), capture("b.jpg", c.raw, c.raw), capture("c.jpg", "after")});
        ASSERT_EQ(result.size(), 3u);
        EXPECT_EQ(result[0]["text"], "before");
        EXPECT_EQ(result[1]["text"], c.shown);
        EXPECT_EQ(result[1]["ai"], c.shown);
        EXPECT_EQ(result[2]["text"], "after");
    }
}

TEST(TimelineHTMLRender, ImagePathThatIsNotUTF8KeepsItsBytesInTheURL)
{
    // The URL must still name the file, so its bytes are percent-encoded,
    // not replaced.
    // Where file names are UTF-16 text no file has such a name: the row
    // stays, its name showing U+FFFD for each bad sequence.
    const bool namesAreBytes = !fs::path("back\\slash").has_parent_path();
    const auto result = rows({capture("captures/bad\xFF\xC3.jpg", "shot")},
        namesAreBytes ? fs::path("/da\xE9ta") : fs::path(u8"C:/data"));
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["img"],
        namesAreBytes ? "file:///da%E9ta/captures/bad%FF%C3.jpg"
                      : "file:///C:/data/captures/bad%EF%BF%BD%EF%BF%BD.jpg");
    EXPECT_EQ(result[0]["text"], "shot");
}

TEST(TimelineHTMLRender, ImageURLs)
{
    // A backslash is a character of a file name on POSIX, a separator on Windows.
    const bool backslashSeparates = fs::path("back\\slash").has_parent_path();
    const std::string backslash = backslashSeparates ? "back/slash" : "back%5Cslash";
    // Folders and URLs below the root of absolute paths.
    const struct {
        const char* storageDir;
        std::string imagePath;
        std::string url;
    } cases[] = {
        {"home/me/.local/share/Kastorel", "captures/2024/05/06/x.jpg",
            "home/me/.local/share/Kastorel/captures/2024/05/06/x.jpg"},
        {"data/", "captures/x.jpg", "data/captures/x.jpg"},
        {"my data/#1", "captures/50% off?.jpg", "my%20data/%231/captures/50%25%20off%3F.jpg"},
        {"donn\u00E9es", "\u5199\u771F.jpg", "donn%C3%A9es/%E5%86%99%E7%9C%9F.jpg"},
        // Imported records carry the archive image's full path.
        {"data", belowRoot("archive/screenshots/s 1.png").generic_string(), "archive/screenshots/s%201.png"},
        // Characters that mean something in markup or a URL never pass raw.
        {"data", "a\"b'c<d>e&f.jpg", "data/a%22b%27c%3Cd%3Ee%26f.jpg"},
        {"data", "back\\slash;x=1,+@!.jpg", "data/" + backslash + "%3Bx%3D1%2C%2B%40%21.jpg"},
        {"data", "keep-._~:/x.jpg", "data/keep-._~:/x.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imagePath);
        EXPECT_EQ(rows({capture(c.imagePath, "t")}, belowRoot(c.storageDir))[0]["img"], rootURL() + c.url);
    }
}

TEST(TimelineHTMLRender, RelativeStorageFolderStillGivesAnAbsoluteURL)
{
    const std::string expected = fileURL(fs::current_path() / "store" / "x.jpg");
    EXPECT_EQ(rows({capture("x.jpg", "t")}, "store")[0]["img"], expected);
    EXPECT_TRUE(expected.starts_with("file:///"));
}

} // namespace
