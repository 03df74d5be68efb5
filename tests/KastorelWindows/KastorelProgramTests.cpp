// kastorel.exe as the user runs it: it captures into its store below the
// local application-data folder, answers the commands its menu posts by
// changing the registry settings, and Quit ends it with status 0.
#include "Database/SQLiteConnection.h"
#include "Platform/PerUserFolders.h"
#include "ProgramProcess.h"
#include "Settings/AppSettings.h"
#include "Settings/RegistrySettingsStore.h"

#include <gtest/gtest.h>
#include <ctime>
#include <sqlite3.h>

using namespace kastorel;
using kastorel::testing::ProgramProcess;
using kastorel::testing::eventually;

namespace {

std::filesystem::path program()
{
    return std::filesystem::path(KASTOREL_PROGRAM);
}

std::filesystem::path storageFolder()
{
    return perUserApplicationDataFolder().value() / "org.kastorel.Kastorel";
}

// Whether the store holds a capture of display 1 taken at `since` (seconds
// since 1970) or later whose image file exists. The image's file name starts
// with the second it was taken in. Read only, so the program's writes never
// meet a lock of the test's.
bool holdsACaptureOfDisplayOneSince(std::int64_t since)
{
    try {
        const std::u8string path = (storageFolder() / "captures.sqlite").u8string();
        SQLiteConnection connection(std::string(path.begin(), path.end()), SQLITE_OPEN_READONLY);
        auto statement = connection.prepare("SELECT imagePath FROM captures WHERE displayID = 1");
        while (statement.step()) {
            const std::filesystem::path image(statement.columnText(0));
            const std::string name = image.filename().string();
            if (std::stoll(name.substr(0, name.find('_'))) >= since
                && std::filesystem::exists(storageFolder() / image))
                return true;
        }
    } catch (const std::exception&) {
        // Not there yet, or busy: look again.
    }
    return false;
}

} // namespace

TEST(KastorelProgramTest, CapturesIntoItsStoreBelowTheApplicationDataFolder)
{
    // Earlier runs may have left captures: only this run's count.
    const std::int64_t started = std::time(nullptr);
    const ProgramProcess kastorel(program());
    ASSERT_TRUE(kastorel.started());
    ASSERT_TRUE(kastorel.awaitTrayWindow());
    EXPECT_TRUE(eventually([&] { return holdsACaptureOfDisplayOneSince(started); }));
}

TEST(KastorelProgramTest, PostedCommandsChangeTheRegistrySettingsAndQuitEndsWithStatusZero)
{
    const auto registry = RegistrySettingsStore::open(kApplicationIdentifier);
    registry->write("captureInterval", 10);
    registry->write("ocrEnabled", true);
    registry->remove("retentionDays");

    const ProgramProcess kastorel(program());
    ASSERT_TRUE(kastorel.started());
    const HWND tray = kastorel.awaitTrayWindow();
    ASSERT_TRUE(tray);

    PostMessageW(tray, WM_COMMAND, 12, 0);
    PostMessageW(tray, WM_COMMAND, 3, 0);
    PostMessageW(tray, WM_COMMAND, 23, 0);
    EXPECT_TRUE(eventually([&] { return registry->read("retentionDays") == nlohmann::json(90); }));
    EXPECT_EQ(registry->read("captureInterval"), nlohmann::json(30));
    EXPECT_EQ(registry->read("ocrEnabled"), nlohmann::json(false));

    PostMessageW(tray, WM_COMMAND, 2, 0);
    EXPECT_EQ(kastorel.awaitExit(), std::optional<DWORD>(0));
}

TEST(KastorelProgramTest, WhenItsMessageLoopEndsTheProgramEndsWithStatusZero)
{
    const ProgramProcess kastorel(program());
    ASSERT_TRUE(kastorel.started());
    const HWND tray = kastorel.awaitTrayWindow();
    ASSERT_TRUE(tray);
    // The capture loop keeps running while the tray's loop ends: the
    // program must still end, and at once.
    PostThreadMessageW(GetWindowThreadProcessId(tray, nullptr), WM_QUIT, 0, 0);
    EXPECT_EQ(kastorel.awaitExit(), std::optional<DWORD>(0));
}
