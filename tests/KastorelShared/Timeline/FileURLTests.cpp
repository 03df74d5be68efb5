// File URLs of the timeline page and its images: both path styles, the characters that must
// be encoded, and that GIO (which loads file URLs for the web view) reads
// each URL back as the very same path.
#include "FileURL.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>

using namespace kastorel;

TEST(FileURLTest, WindowsPathsTurnBackslashesIntoSlashes)
{
    EXPECT_EQ(fileURL(R"(C:\Users\u\page.html)", PathStyle::windows), "file:///C:/Users/u/page.html");
    EXPECT_EQ(fileURL("C:/Users/u/page.html", PathStyle::windows), "file:///C:/Users/u/page.html");
    EXPECT_EQ(fileURL(R"(D:\My Pages\#1.html)", PathStyle::windows), "file:///D:/My%20Pages/%231.html");
}

TEST(FileURLTest, PosixPathsKeepTheirOwnLeadingSlash)
{
    EXPECT_EQ(fileURL("/home/u/page.html", PathStyle::posix), "file:///home/u/page.html");
    EXPECT_EQ(fileURL("/", PathStyle::posix), "file:///");
}

TEST(FileURLTest, EncodesWhatWouldChangeTheUrlAndKeepsThePlainCharacters)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { "/a-b_c.d~e:/f", "file:///a-b_c.d~e:/f" },
        { "/a!$&'()*+,;=@", "file:///a%21%24%26%27%28%29%2A%2B%2C%3B%3D%40" },
        { "/home/J Smith/page.html", "file:///home/J%20Smith/page.html" },
        { "/data/#1/100%/what?.html", "file:///data/%231/100%25/what%3F.html" },
        { "/home/zo\xC3\xAB/page.html", "file:///home/zo%C3%AB/page.html" },
        // On Linux a backslash is part of a name, not a separator.
        { "/tmp/a\\b/page.html", "file:///tmp/a%5Cb/page.html" },
        { "/tmp/\"quoted\" <x>/p.html", "file:///tmp/%22quoted%22%20%3Cx%3E/p.html" },
    };
    for (const auto& [path, url] : cases)
        EXPECT_EQ(fileURL(path, PathStyle::posix), url) << path;
}

TEST(FileURLTest, GioReadsEveryUrlBackAsItsPath)
{
    for (const char* path : { "/home/u/page.html", "/home/J Smith/#1/100%/what?.html",
             "/tmp/a\\b/zo\xC3\xAB [x]/page.html", "/tmp/%41/p.html" }) {
        const std::string url = fileURL(path, PathStyle::posix);
        std::unique_ptr<gchar, decltype(&g_free)> back(g_filename_from_uri(url.c_str(), nullptr, nullptr), g_free);
        ASSERT_TRUE(back) << url;
        EXPECT_STREQ(back.get(), path) << url;
    }
}

TEST(FileURLTest, NativePathsAreMadeAbsolute)
{
    const auto here = std::filesystem::current_path();
    EXPECT_EQ(fileURL(std::filesystem::path("page.html")), fileURL((here / "page.html").string(), PathStyle::posix));
    EXPECT_EQ(fileURL(std::filesystem::path("/srv/page.html")), "file:///srv/page.html");
}
