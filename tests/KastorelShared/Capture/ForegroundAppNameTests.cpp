// From an executable's path to the application's name.
#include "Capture/ForegroundApp.h"

#include <gtest/gtest.h>

namespace kastorel {
namespace {

struct NameCase {
    std::string path;
    std::string name;
};

TEST(AppNameFromExecutablePath, TakesTheLastNonEmptyComponent)
{
    const NameCase cases[] = {
        { "C:\\Windows\\System32\\notepad.exe", "notepad.exe" },
        { "NOTEPAD.EXE", "NOTEPAD.EXE" },
        { "C:\\Program Files\\Tool\\App.Name.EXE", "App.Name.EXE" },
        { "C:/Tools\\bin/app.exe", "app.exe" },
        { "/usr/lib/firefox-esr/firefox-esr", "firefox-esr" },
        { "C:\\dir\\", "dir" },
        { "//server//share///tool", "tool" },
        { "\\", "\\" },
        { "/\\//", "/\\//" },
        { "", "" },
        { "\xc3\xa9t\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.exe", "\xe6\x97\xa5\xe6\x9c\xac.exe" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(appNameFromExecutablePath(std::string_view(c.path)), c.name) << c.path;
}

TEST(AppNameFromExecutablePath, ASeparatorJoinedByACombiningMarkDoesNotSplit)
{
    // U+0301 COMBINING ACUTE ACCENT and U+20D2 COMBINING LONG VERTICAL LINE OVERLAY.
    const NameCase cases[] = {
        { "C:\\dir\\a/\xcc\x81" "b.exe", "a/\xcc\x81" "b.exe" },
        { "C:\\dir\\x\\\xe2\x83\x92y", "x\\\xe2\x83\x92y" },
        { "/\xcc\x81", "/\xcc\x81" },
        // The mark joins only the separator it follows.
        { "a/b/\xcc\x81" "c", "b/\xcc\x81" "c" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(appNameFromExecutablePath(std::string_view(c.path)), c.name) << c.path;
}

TEST(AppNameFromExecutablePath, IllFormedTextBecomesReplacementCharacters)
{
    const std::string replacement = "\xef\xbf\xbd";
    EXPECT_EQ(appNameFromExecutablePath(std::string_view("/opt/a\xff" "b")), "a" + replacement + "b");
    EXPECT_EQ(appNameFromExecutablePath(std::u16string_view(u"C:\\bin\\app\xD800.exe")),
        "app" + replacement + ".exe");
    EXPECT_EQ(appNameFromExecutablePath(std::u16string_view(u"C:\\bin\\\xDC00\\x\xD800")), "x" + replacement);
    // A proper pair stays what it is.
    EXPECT_EQ(appNameFromExecutablePath(std::u16string_view(u"C:\\bin\\\xD83D\xDE00.exe")),
        "\xf0\x9f\x98\x80.exe");
    EXPECT_EQ(appNameFromExecutablePath(std::u16string_view(u"C:\\Windows\\System32\\notepad.exe")), "notepad.exe");
}

} // namespace
} // namespace kastorel
