// Private files on Windows: a new file is made with an access list that
// grants its user alone and inherits nothing; an existing file is left as it
// was. The capture store's database file is made so, whatever its folder is
// called.
#include "Platform/PrivateFile.h"

#include "Database/DatabaseManager.h"
#include "Platform/UserOnlySecurity.h"
#include "support/TemporaryDirectory.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace kastorel;

namespace {

class WindowsPrivateFileTest : public ::testing::Test {
protected:
    const kastorel::testing::TemporaryDirectory temporary;
    const std::filesystem::path& folder = temporary.path();
};

std::vector<unsigned char> currentUser()
{
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    return user;
}

// The accounts that the file's access list grants anything. Wine makes the
// list up from the file's Unix permission bits: the owner, the system, and
// everyone for a file that others may read.
std::vector<std::vector<unsigned char>> accountsGranted(const std::filesystem::path& file)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL acl = nullptr;
    std::vector<std::vector<unsigned char>> accounts;
    if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
            nullptr, &descriptor)
        != ERROR_SUCCESS)
        return { {} };
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (GetAce(acl, i, &ace) && static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* sid = reinterpret_cast<unsigned char*>(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart);
            accounts.emplace_back(sid, sid + GetLengthSid(sid));
        }
    }
    LocalFree(descriptor);
    return accounts;
}

bool isTheUserOrTheSystem(const std::vector<unsigned char>& account)
{
    const auto user = currentUser();
    PSID userSid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    unsigned char system[SECURITY_MAX_SID_SIZE] {};
    DWORD size = sizeof system;
    CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size);
    auto* sid = const_cast<unsigned char*>(account.data());
    return !account.empty() && (EqualSid(sid, userSid) || EqualSid(sid, system));
}

} // namespace

// Wine keeps no access lists on files (it maps them to Unix permission
// bits), so the list is checked on the descriptor the file is created with.
TEST(UserOnlySecurityTest, GrantsTheCurrentUserAloneAndInheritsNothing)
{
    UserOnlySecurity security;
    ASSERT_TRUE(security.attributes());
    const auto descriptor = static_cast<PSECURITY_DESCRIPTOR>(security.attributes()->lpSecurityDescriptor);
    EXPECT_FALSE(security.attributes()->bInheritHandle);

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
    ASSERT_TRUE(present && acl);
    EXPECT_FALSE(defaulted);
    ASSERT_EQ(acl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(acl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask, DWORD(GENERIC_ALL));
    const auto user = currentUser();
    EXPECT_TRUE(EqualSid(&allowed->SidStart, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid));
}

TEST_F(WindowsPrivateFileTest, CreatesANewFileEmpty)
{
    const auto file = folder / L"captures.sqlite";
    createUserPrivateFile(file);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

TEST_F(WindowsPrivateFileTest, AnExistingFileKeepsItsContents)
{
    const auto file = folder / L"captures.sqlite";
    std::ofstream(file, std::ios::binary) << "SQLite format 3";
    createUserPrivateFile(file);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "SQLite format 3");
}

TEST_F(WindowsPrivateFileTest, AMissingFolderCreatesNothing)
{
    createUserPrivateFile(folder / L"missing" / L"captures.sqlite");
    EXPECT_FALSE(std::filesystem::exists(folder / L"missing"));
}

TEST_F(WindowsPrivateFileTest, TheCaptureStoresFileIsTheUsersAloneWhateverItsFolderIsCalled)
{
    for (const wchar_t* name : { L"plain", L"Zo\u00eb \u00dcnal \u540d\u524d" }) {
        const auto storage = folder / name;
        std::filesystem::create_directories(storage);
        // As the program names it to the store: UTF-8 text.
        const std::u8string path = (storage / L"captures.sqlite").u8string();
        DatabaseManager store(std::string(path.begin(), path.end()));

        const auto accounts = accountsGranted(storage / L"captures.sqlite");
        EXPECT_FALSE(accounts.empty());
        for (const auto& account : accounts)
            EXPECT_TRUE(isTheUserOrTheSystem(account)) << std::filesystem::path(name).string();
    }
}
