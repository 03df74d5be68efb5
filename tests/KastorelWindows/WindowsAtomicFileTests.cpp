// Atomic replacement on Windows: the new bytes replace the file as a whole
// through MoveFileExW, nothing is left beside it, and a replacement that
// cannot happen leaves the earlier file as it was.
#include "Platform/AtomicFile.h"

#include "Capture/WindowsHandle.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace kastorel;

namespace {

class WindowsAtomicFileTest : public ::testing::Test {
protected:
    const kastorel::testing::TemporaryDirectory temporary;
    const std::filesystem::path& folder = temporary.path();

    std::vector<std::filesystem::path> entries() const
    {
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename());
        return names;
    }
};

std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

} // namespace

TEST_F(WindowsAtomicFileTest, WritesANewFileAndReplacesAnExistingOne)
{
    const auto file = folder / L"kastorel-timeline.html";
    ASSERT_TRUE(replaceFileAtomically(file, "first"));
    EXPECT_EQ(contents(file), "first");
    const std::string bigger(3 << 20, 'x');
    ASSERT_TRUE(replaceFileAtomically(file, bigger));
    EXPECT_EQ(contents(file), bigger);
    ASSERT_TRUE(replaceFileAtomically(file, ""));
    EXPECT_EQ(contents(file), "");
    EXPECT_EQ(entries(), std::vector<std::filesystem::path> { L"kastorel-timeline.html" });
}

TEST_F(WindowsAtomicFileTest, TheReplacedFileIsAPlainFile)
{
    const auto file = folder / L"Zo\u00eb's page.html";
    ASSERT_TRUE(replaceFileAtomically(file, "page"));
    const DWORD attributes = GetFileAttributesW(file.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_TEMPORARY), 0u);
}

TEST_F(WindowsAtomicFileTest, AFileThatCannotBeReplacedKeepsItsBytesAndNothingIsLeftBeside)
{
    const auto file = folder / L"page.html";
    ASSERT_TRUE(replaceFileAtomically(file, "earlier"));
    {
        // Open without sharing deletion: nobody may move another file over it.
        const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(replaceFileAtomically(file, "later"));
        CloseHandle(held);
    }
    EXPECT_EQ(contents(file), "earlier");
    EXPECT_EQ(entries(), std::vector<std::filesystem::path> { L"page.html" });
}

TEST_F(WindowsAtomicFileTest, AMissingFolderFailsWithoutCreatingIt)
{
    const auto file = folder / L"missing" / L"page.html";
    EXPECT_FALSE(replaceFileAtomically(file, "page"));
    EXPECT_FALSE(std::filesystem::exists(folder / L"missing"));
}
