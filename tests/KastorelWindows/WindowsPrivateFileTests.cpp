// Private files on Windows: a new file is made with an access list that
// grants its user alone and inherits nothing; an existing file is left as it
// was.
#include "Platform/PrivateFile.h"

#include "Platform/UserOnlySecurity.h"
#include "support/TemporaryDirectory.h"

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
