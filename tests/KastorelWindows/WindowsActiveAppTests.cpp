// The foreground probe on Windows: while the test's own window is in front,
// the probe names the test's own executable, path and file name alike.
#include "Capture/WindowsActiveApp.h"

#include "Capture/ForegroundApp.h"
#include "PatternWindow.h"
#include "Platform/ForegroundExecutable.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kastorel;
using kastorel::testing::PatternWindow;

namespace {

std::wstring ownExecutable()
{
    wchar_t path[MAX_PATH] {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::string utf8(const std::u8string& text)
{
    return std::string(text.begin(), text.end());
}

} // namespace

TEST(WindowsActiveAppTest, NamesTheTestsOwnExecutableWhileItsWindowIsInFront)
{
    const PatternWindow window(20, 20, 80, 60);
    ASSERT_TRUE(window.handle());
    ASSERT_EQ(GetForegroundWindow(), window.handle());

    const auto path = foregroundExecutablePath();
    ASSERT_TRUE(path);
    const auto* units = std::get_if<std::u16string>(&*path);
    ASSERT_TRUE(units);
    const std::wstring expected = ownExecutable();
    EXPECT_EQ(std::filesystem::path(std::wstring(units->begin(), units->end())), std::filesystem::path(expected));

    const std::string fileName = utf8(std::filesystem::path(expected).filename().u8string());
    EXPECT_EQ(windowsForegroundAppName(), std::optional<std::string>(fileName));
    EXPECT_EQ(foregroundAppName(), std::optional<std::string>(fileName));
}
