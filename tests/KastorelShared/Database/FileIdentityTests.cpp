// Files told apart by what the file system knows them by, on which the
// store relies to notice its file deleted or replaced.
#include "Platform/FileIdentity.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kastorel;
using kastorel::testing::TemporaryDirectory;
namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& file, const char* text)
{
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace

TEST(FileIdentityTest, FollowsTheFileNotTheName)
{
    TemporaryDirectory folder;
    const fs::path file = folder / "captures.sqlite";
    writeFile(file, "one");
    const auto first = fileIdentity(file);
    ASSERT_TRUE(first.has_value());

    // The same file, however it is reached, and whatever it holds.
    EXPECT_EQ(fileIdentity(file), first);
    writeFile(file, "one, written again");
    EXPECT_EQ(fileIdentity(file), first);
    fs::rename(file, folder / "moved.sqlite");
    EXPECT_EQ(fileIdentity(folder / "moved.sqlite"), first);
    EXPECT_FALSE(fileIdentity(file).has_value());

    // A copy put in its place with the same bytes is another file.
    fs::copy_file(folder / "moved.sqlite", folder / "copy.sqlite");
    fs::rename(folder / "copy.sqlite", file);
    const auto replaced = fileIdentity(file);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(replaced, first);
    EXPECT_EQ(fileIdentity(folder / "moved.sqlite"), first);
}

TEST(FileIdentityTest, AHardLinkIsTheSameFile)
{
    TemporaryDirectory folder;
    writeFile(folder / "a.jpg", "bytes");
    std::error_code error;
    fs::create_hard_link(folder / "a.jpg", folder / "b.jpg", error);
    if (error)
        GTEST_SKIP() << "this file system makes no hard links: " << error.message();
    EXPECT_EQ(fileIdentity(folder / "b.jpg"), fileIdentity(folder / "a.jpg"));
}

TEST(FileIdentityTest, FoldersHaveOneAndNothingHasNone)
{
    TemporaryDirectory folder;
    fs::create_directory(folder / "sub");
    EXPECT_TRUE(fileIdentity(folder / "sub").has_value());
    EXPECT_NE(fileIdentity(folder / "sub"), fileIdentity(folder.path()));
    EXPECT_FALSE(fileIdentity(folder / "missing").has_value());
    EXPECT_FALSE(fileIdentity(folder / "missing" / "file").has_value());
}
