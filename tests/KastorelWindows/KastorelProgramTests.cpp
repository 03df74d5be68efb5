// kastorel.exe as the user runs it: it captures into its store below the
// local application-data folder (with empty text, as this build has no text
// recogniser), answers the commands its menu posts by changing the registry
// settings, and Quit, or closing its window, ends it with status 0. A store
// it cannot open is told to the user once, in the icon's balloon.
#include "Database/SQLiteConnection.h"
#include "Platform/PerUserFolders.h"
#include "ProgramProcess.h"
#include "Settings/AppSettings.h"
#include "Settings/RegistrySettingsStore.h"
#include "WineTray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sqlite3.h>

using namespace kastorel;
using kastorel::testing::ProgramProcess;
using kastorel::testing::eventually;
using kastorel::testing::shellForgetsIcon;
using kastorel::testing::shellHoldsIcon;
using kastorel::testing::shownBalloonTexts;
using kastorel::testing::taskbarCreatedMessage;

namespace {

std::filesystem::path program()
{
    return std::filesystem::path(KASTOREL_PROGRAM);
}

std::filesystem::path storageFolder()
{
    return perUserApplicationDataFolder().value() / "org.kastorel.Kastorel";
}

std::filesystem::path storeFile()
{
    return storageFolder() / "captures.sqlite";
}

// The text of the store's capture of display 1 taken at `since` (seconds
// since 1970) or later whose image file exists, once there is one (NULL
// text reads as nothing). The image's file name starts with the second it
// was taken in. Read only, so the program's writes never meet a lock of the
// test's.
std::optional<std::optional<std::string>> textOfACaptureOfDisplayOneSince(std::int64_t since)
{
    try {
        const std::u8string path = storeFile().u8string();
        SQLiteConnection connection(std::string(path.begin(), path.end()), SQLITE_OPEN_READONLY);
        auto statement = connection.prepare("SELECT imagePath, ocrText FROM captures WHERE displayID = 1");
        while (statement.step()) {
            const std::filesystem::path image(statement.columnText(0));
            const std::string name = image.filename().string();
            if (std::stoll(name.substr(0, name.find('_'))) >= since
                && std::filesystem::exists(storageFolder() / image))
                return statement.columnIsNull(1) ? std::nullopt : std::optional(statement.columnText(1));
        }
    } catch (const std::exception&) {
        // Not there yet, or busy: look again.
    }
    return std::nullopt;
}

// For its lifetime the program's store is a file that is no database (a
// user's notes, say); the store that was there comes back afterwards.
class StoreThatCannotBeOpened {
public:
    StoreThatCannotBeOpened()
    {
        for (const char* suffix : { "", "-wal", "-shm" }) {
            const std::filesystem::path file = storeFile().string() + suffix;
            if (std::filesystem::exists(file))
                std::filesystem::rename(file, kept(file));
        }
        std::filesystem::create_directories(storageFolder());
        std::ofstream(storeFile()) << "my notes, not a database\n";
    }
    ~StoreThatCannotBeOpened()
    {
        std::error_code ignored;
        std::filesystem::remove(storeFile(), ignored);
        for (const char* suffix : { "", "-wal", "-shm" }) {
            const std::filesystem::path file = storeFile().string() + suffix;
            if (std::filesystem::exists(kept(file)))
                std::filesystem::rename(kept(file), file, ignored);
        }
    }
    StoreThatCannotBeOpened(const StoreThatCannotBeOpened&) = delete;
    StoreThatCannotBeOpened& operator=(const StoreThatCannotBeOpened&) = delete;

private:
    static std::filesystem::path kept(const std::filesystem::path& file) { return file.string() + ".kept"; }
};

std::vector<std::wstring> balloonsNaming(const std::wstring& part)
{
    std::vector<std::wstring> found;
    for (const std::wstring& text : shownBalloonTexts()) {
        if (text.find(part) != std::wstring::npos)
            found.push_back(text);
    }
    return found;
}

} // namespace

TEST(KastorelProgramTest, CapturesIntoItsStoreBelowTheApplicationDataFolderWithEmptyText)
{
    // With text recognition switched on: the program finds no recogniser
    // at start and stores its captures with empty text rather than failing.
    RegistrySettingsStore::open(kApplicationIdentifier)->write("ocrEnabled", true);
    // Earlier runs may have left captures: only this run's count.
    const std::int64_t started = std::time(nullptr);
    const ProgramProcess kastorel(program());
    ASSERT_TRUE(kastorel.started());
    ASSERT_TRUE(kastorel.awaitTrayWindow());
    std::optional<std::optional<std::string>> text;
    EXPECT_TRUE(eventually([&] { return (text = textOfACaptureOfDisplayOneSince(started)).has_value(); }));
    EXPECT_EQ(text, std::optional(std::optional<std::string>("")));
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

TEST(KastorelProgramTest, ClosingItsWindowEndsItWithStatusZero)
{
    // As a tool that asks a program to end (taskkill without /F) does.
    const ProgramProcess kastorel(program());
    ASSERT_TRUE(kastorel.started());
    const HWND tray = kastorel.awaitTrayWindow();
    ASSERT_TRUE(tray);
    PostMessageW(tray, WM_CLOSE, 0, 0);
    EXPECT_EQ(kastorel.awaitExit(), std::optional<DWORD>(0));
}

TEST(KastorelProgramTest, AStoreThatCannotBeOpenedIsToldOnceInTheIconsBalloon)
{
    const StoreThatCannotBeOpened store;
    const std::wstring storePath = storeFile().wstring();

    const ProgramProcess kastorel(program());
    ASSERT_TRUE(kastorel.started());
    const HWND tray = kastorel.awaitTrayWindow();
    ASSERT_TRUE(tray);
    std::vector<std::wstring> balloons;
    ASSERT_TRUE(eventually([&] { return !(balloons = balloonsNaming(storePath)).empty(); }));
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_THAT(balloons[0], ::testing::HasSubstr(L"cannot open"));
    EXPECT_THAT(balloons[0], ::testing::HasSubstr(L"in memory only"));

    // The shell ends, forgetting the icon and its balloon, and starts
    // again: the icon comes back, the message does not.
    ASSERT_TRUE(shellForgetsIcon(tray, 1));
    ASSERT_TRUE(eventually([&] { return balloonsNaming(storePath).empty(); }));
    PostMessageW(HWND_BROADCAST, taskbarCreatedMessage(), 0, 0);
    EXPECT_TRUE(eventually([&] { return shellHoldsIcon(tray, 1); }));
    // Wine shows a balloon two seconds after it is asked for one; a
    // second one would be there by now.
    Sleep(4000);
    EXPECT_TRUE(balloonsNaming(storePath).empty());
}
