// The image tree's files on Windows: folders made with their parents, a
// pending file that takes no existing name, becomes its image only whole and
// without replacing anything, is removed when dropped, can be set aside
// empty under another name, can be made as another name of a published
// image, and can be adopted only once its writer has let go of it.
#include "Platform/ImageFiles.h"

#include "Capture/WindowsHandle.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace kastorel;

namespace {

class WindowsImageFilesTest : public ::testing::Test {
protected:
    const kastorel::testing::TemporaryDirectory temporary;
    const std::filesystem::path& folder = temporary.path();
};

std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

} // namespace

TEST_F(WindowsImageFilesTest, FoldersAreMadeWithTheirParents)
{
    const auto day = folder / L"captures" / L"2026" / L"12" / L"12";
    EXPECT_TRUE(createPrivateFolders(day));
    EXPECT_TRUE(std::filesystem::is_directory(day));
    EXPECT_TRUE(createPrivateFolders(day));
    std::ofstream(folder / L"file") << "x";
    EXPECT_FALSE(createPrivateFolders(folder / L"file" / L"below"));
}

TEST_F(WindowsImageFilesTest, APendingFileBecomesItsImageWholeAndTakesNoExistingName)
{
    const auto pending = folder / L"a.jpg.part";
    const auto image = folder / L"a.jpg";
    PendingFile file;
    ASSERT_EQ(file.create(pending), PendingFile::Creation::created);
    EXPECT_TRUE(file.holdsFile());
    EXPECT_TRUE(file.write(bytesOf("jpeg ")));
    EXPECT_TRUE(file.write(bytesOf("bytes")));
    EXPECT_FALSE(std::filesystem::exists(image));

    PendingFile second;
    EXPECT_EQ(second.create(pending), PendingFile::Creation::nameTaken);

    ASSERT_TRUE(file.publish(image));
    EXPECT_FALSE(file.holdsFile());
    EXPECT_EQ(contents(image), "jpeg bytes");
    EXPECT_FALSE(std::filesystem::exists(pending));
}

TEST_F(WindowsImageFilesTest, PublishingOverAnExistingFileFailsAndRemovesThePendingOne)
{
    std::ofstream(folder / L"a.jpg", std::ios::binary) << "earlier";
    PendingFile file;
    ASSERT_EQ(file.create(folder / L"a.jpg.part"), PendingFile::Creation::created);
    file.write(bytesOf("later"));
    EXPECT_FALSE(file.publish(folder / L"a.jpg"));
    EXPECT_EQ(contents(folder / L"a.jpg"), "earlier");
    EXPECT_FALSE(std::filesystem::exists(folder / L"a.jpg.part"));
}

TEST_F(WindowsImageFilesTest, ADroppedPendingFileIsRemoved)
{
    {
        PendingFile file;
        ASSERT_EQ(file.create(folder / L"a.jpg.part"), PendingFile::Creation::created);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / L"a.jpg.part"));
    PendingFile file;
    ASSERT_EQ(file.create(folder / L"b.jpg.part"), PendingFile::Creation::created);
    file.discard();
    EXPECT_FALSE(file.holdsFile());
    EXPECT_FALSE(std::filesystem::exists(folder / L"b.jpg.part"));
}

TEST_F(WindowsImageFilesTest, OnlyAFileWhoseWriterIsGoneCanBeAdopted)
{
    const auto pending = folder / L"a.jpg.part";
    PendingFile writer;
    ASSERT_EQ(writer.create(pending), PendingFile::Creation::created);
    writer.write(bytesOf("half"));
    PendingFile sweeper;
    EXPECT_FALSE(sweeper.adoptAbandoned(pending));
    EXPECT_FALSE(sweeper.holdsFile());

    // A writer that died: the file stands with nobody holding it.
    const auto left = folder / L"b.jpg.part";
    std::ofstream(left, std::ios::binary) << "whole";
    ASSERT_TRUE(sweeper.adoptAbandoned(left));
    PendingFile other;
    EXPECT_FALSE(other.adoptAbandoned(left));
    ASSERT_TRUE(sweeper.publish(folder / L"b.jpg"));
    EXPECT_EQ(contents(folder / L"b.jpg"), "whole");
    EXPECT_FALSE(other.adoptAbandoned(folder / L"missing.part"));
}

TEST_F(WindowsImageFilesTest, APendingFileSetAsideIsEmptiedMovedAndKeptWhereItIs)
{
    PendingFile file;
    ASSERT_EQ(file.create(folder / L"a.jpg.part"), PendingFile::Creation::created);
    file.write(bytesOf("half an image"));
    ASSERT_TRUE(file.setAside(folder / L"a.jpg.missing"));
    EXPECT_TRUE(file.holdsFile());
    EXPECT_FALSE(std::filesystem::exists(folder / L"a.jpg.part"));
    // Still held: nobody else can take it over.
    PendingFile other;
    EXPECT_FALSE(other.adoptAbandoned(folder / L"a.jpg.missing"));
    file.keep();
    EXPECT_FALSE(file.holdsFile());
    EXPECT_EQ(contents(folder / L"a.jpg.missing"), "");

    // Dropped while set aside, it goes.
    {
        PendingFile dropped;
        ASSERT_EQ(dropped.create(folder / L"b.jpg.part"), PendingFile::Creation::created);
        ASSERT_TRUE(dropped.setAside(folder / L"b.jpg.missing"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / L"b.jpg.missing"));
}

// A second name of a published image, where the file system allows it
// (NTFS does; a file system without links refuses, and the caller then
// writes the bytes): it becomes its own image only whole, and removing
// either name leaves the other.
TEST_F(WindowsImageFilesTest, ALinkedPendingFileIsAnotherNameOfItsSource)
{
    std::ofstream(folder / L"a.jpg", std::ios::binary) << "jpeg bytes";
    PendingFile file;
    const auto creation = file.createLink(folder / L"a.jpg", folder / L"b.jpg.part");
    if (creation == PendingFile::Creation::failed)
        GTEST_SKIP() << "this file system makes no links";
    ASSERT_EQ(creation, PendingFile::Creation::created);
    EXPECT_TRUE(file.holds(bytesOf("jpeg bytes")));
    EXPECT_FALSE(file.holds(bytesOf("jpeg bytez")));
    EXPECT_FALSE(file.holds(bytesOf("jpeg")));
    PendingFile second;
    EXPECT_EQ(second.createLink(folder / L"a.jpg", folder / L"b.jpg.part"), PendingFile::Creation::nameTaken);
    PendingFile sweeper;
    EXPECT_FALSE(sweeper.adoptAbandoned(folder / L"b.jpg.part"));

    ASSERT_TRUE(file.publish(folder / L"b.jpg"));
    EXPECT_TRUE(std::filesystem::equivalent(folder / L"a.jpg", folder / L"b.jpg"));
    std::filesystem::remove(folder / L"a.jpg");
    EXPECT_EQ(contents(folder / L"b.jpg"), "jpeg bytes");

    // Dropped, only the pending name goes.
    PendingFile dropped;
    ASSERT_EQ(dropped.createLink(folder / L"b.jpg", folder / L"c.jpg.part"), PendingFile::Creation::created);
    dropped.discard();
    EXPECT_FALSE(std::filesystem::exists(folder / L"c.jpg.part"));
    EXPECT_EQ(contents(folder / L"b.jpg"), "jpeg bytes");

    PendingFile missing;
    EXPECT_EQ(missing.createLink(folder / L"gone.jpg", folder / L"d.jpg.part"), PendingFile::Creation::failed);
    EXPECT_FALSE(std::filesystem::exists(folder / L"d.jpg.part"));
}
