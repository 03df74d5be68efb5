// The per-user folders of the Windows build: the captures below the local
// application-data folder, the timeline page in the user's temporary folder,
// and the archive folder setting starting from the documents folder.
#include "Platform/PerUserFolders.h"
#include "Platform/SettingsStores.h"

#include "Capture/WindowsHandle.h"

#include <gtest/gtest.h>

#include <shlobj.h>

using namespace kastorel;

namespace {

std::filesystem::path shellFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = path;
    CoTaskMemFree(path);
    return folder;
}

} // namespace

TEST(WindowsFoldersTest, ApplicationDataIsTheLocalApplicationDataFolder)
{
    const auto folder = perUserApplicationDataFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, shellFolder(FOLDERID_LocalAppData));
    EXPECT_TRUE(folder->is_absolute());
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
}

TEST(WindowsFoldersTest, TheFallbackFolderIsTheUsersTemporaryFolder)
{
    wchar_t temporary[MAX_PATH + 2] {};
    ASSERT_NE(GetTempPathW(MAX_PATH + 2, temporary), 0u);
    const auto folder = perUserFallbackFolder();
    EXPECT_EQ(folder, std::filesystem::path(temporary));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(WindowsFoldersTest, TheArchiveFolderStartsFromTheDocumentsFolder)
{
    EXPECT_EQ(defaultArchiveFolder(), shellFolder(FOLDERID_Documents) / "BrevinorData");
}
