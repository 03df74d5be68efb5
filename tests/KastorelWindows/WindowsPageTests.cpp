// The timeline page on Windows: its file lies in the user's temporary
// folder, and the URLs of the page and of its images are drive-letter paths
// with every backslash turned into "/" behind "file:///", which the shell
// reads back as the same paths.
#include "FileURL.h"
#include "Platform/PerUserFolders.h"
#include "Timeline/TimelineHTML.h"

#include "Capture/WindowsHandle.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <fstream>
#include <iterator>

using namespace kastorel;

TEST(WindowsPageTest, DriveLetterPathsBecomeFileUrlsWithSlashes)
{
    struct Case {
        const wchar_t* path;
        const char* url;
    };
    for (const Case& c : {
             Case { L"C:\\Users\\u\\page.html", "file:///C:/Users/u/page.html" },
             Case { L"C:/Users/u/page.html", "file:///C:/Users/u/page.html" },
             Case { L"D:\\My Pages\\#1\\page.html", "file:///D:/My%20Pages/%231/page.html" },
             Case { L"C:\\Users\\Zo\u00eb\\\u4e2d.html", "file:///C:/Users/Zo%C3%AB/%E4%B8%AD.html" },
         })
        EXPECT_EQ(fileURL(std::filesystem::path(c.path)), c.url);
}

TEST(WindowsPageTest, ARelativePathIsTakenFromTheCurrentFolder)
{
    EXPECT_EQ(fileURL(std::filesystem::path(L"page.html")),
        fileURL(std::filesystem::current_path() / L"page.html"));
    EXPECT_TRUE(fileURL(std::filesystem::path(L"page.html")).starts_with("file:///"));
    EXPECT_EQ(fileURL(std::filesystem::path(L"page.html")).find('\\'), std::string::npos);
}

TEST(WindowsPageTest, TheShellReadsEveryUrlBackAsItsPath)
{
    for (const wchar_t* path : { L"C:\\Users\\u\\page.html", L"D:\\My Pages\\#1\\100%\\page.html" }) {
        const std::string url = fileURL(std::filesystem::path(path));
        const std::wstring wideURL(url.begin(), url.end());
        wchar_t back[MAX_PATH] {};
        DWORD size = MAX_PATH;
        ASSERT_EQ(PathCreateFromUrlW(wideURL.c_str(), back, &size, 0), S_OK) << url;
        EXPECT_EQ(std::wstring(back), std::wstring(path)) << url;
    }
}

TEST(WindowsPageTest, ThePageIsWrittenToTheTemporaryFolderAndNamedByItsUrl)
{
    const std::filesystem::path page = perUserFallbackFolder() / L"kastorel-timeline.html";
    std::filesystem::remove(page);
    const Capture capture(Timestamp(std::chrono::seconds(1700000000)), 1, "captures/2023/11/14/1700000000_1.jpg", false);

    const std::string url = TimelineHTML::write({ capture }, std::filesystem::path(L"C:\\Data\\app"));
    EXPECT_EQ(url, fileURL(page));
    EXPECT_TRUE(url.starts_with("file:///")) << url;
    EXPECT_EQ(url.find('\\'), std::string::npos) << url;

    std::ifstream in(page, std::ios::binary);
    const std::string written { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    EXPECT_NE(written.find("file:///C:/Data/app/captures/2023/11/14/1700000000_1.jpg"), std::string::npos);
    EXPECT_EQ(written, TimelineHTML::render({ capture }, std::filesystem::path(L"C:\\Data\\app")));
}
