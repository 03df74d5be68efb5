// totalDiskSize against faults of the folder walk that only a POSIX system
// lets a test make: folders beyond the path limit and a process at its
// descriptor limit. An entry the walk cannot read leaves out only itself.
#include "StoreTestSupport.h"

#include <climits>
#include <fstream>
#include <set>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kastorel::testing {
namespace {

namespace fs = std::filesystem;

using DiskSizeWalkTest = StoreTest;

// Folders listed in their parent that nobody can enter, not even root:
// their path is longer than the system takes. Removed again at the end, by
// a name short enough to reach them.
class FoldersBeyondThePathLimit {
public:
    FoldersBeyondThePathLimit(const fs::path& parent, int count) : m_parent(::open(parent.c_str(), O_DIRECTORY | O_CLOEXEC))
    {
        EXPECT_GE(m_parent, 0) << parent;
        for (int i = 0; i < count; ++i) {
            m_names.push_back(std::to_string(i) + std::string(250, 'x'));
            EXPECT_EQ(::mkdirat(m_parent, m_names.back().c_str(), 0700), 0);
            EXPECT_GE(parent.native().size() + 1 + m_names.back().size(), std::size_t{PATH_MAX});
        }
    }
    ~FoldersBeyondThePathLimit()
    {
        for (const auto& name : m_names)
            ::unlinkat(m_parent, name.c_str(), AT_REMOVEDIR);
        ::close(m_parent);
    }
    FoldersBeyondThePathLimit(const FoldersBeyondThePathLimit&) = delete;
    FoldersBeyondThePathLimit& operator=(const FoldersBeyondThePathLimit&) = delete;

private:
    int m_parent;
    std::vector<std::string> m_names;
};

// Leaves the process one free descriptor, as a process near its limit
// has, until it goes.
class OneDescriptorLeft {
public:
    OneDescriptorLeft()
    {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &m_saved), 0);
        std::set<int> open;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
            open.insert(std::stoi(entry.path().filename().string()));
        // The listing's own descriptor is closed by now.
        std::erase_if(open, [](int descriptor) { return ::fcntl(descriptor, F_GETFD) == -1; });
        // New descriptors take the lowest free numbers below the limit; the
        // ones open above it stay usable.
        int firstFree = 0;
        while (open.contains(firstFree))
            ++firstFree;
        int secondFree = firstFree + 1;
        while (open.contains(secondFree))
            ++secondFree;
        rlimit limit = m_saved;
        limit.rlim_cur = static_cast<rlim_t>(secondFree);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ~OneDescriptorLeft() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    OneDescriptorLeft(const OneDescriptorLeft&) = delete;
    OneDescriptorLeft& operator=(const OneDescriptorLeft&) = delete;

private:
    rlimit m_saved {};
};

TEST_P(DiskSizeWalkTest, TotalDiskSizeWalksOnPastFoldersItCannotEnter)
{
    TemporaryDirectory folder;
    std::ofstream(folder / "top.bin") << std::string(1000, 't');
    // A folder deep enough that its own files are within reach and its
    // subfolders are not. The walk meets files and such folders in an
    // order of the file system's choosing: with eight of each, some file
    // comes after some folder in all but one of 12870 orders.
    fs::path deep = folder.path();
    while (deep.native().size() + 101 < 4000)
        deep /= std::string(100, 'd');
    fs::create_directories(deep);
    std::int64_t expected = 1000;
    for (int i = 1; i <= 8; ++i) {
        std::ofstream(deep / ("f" + std::to_string(i))) << std::string(i, 'f');
        expected += i;
    }
    FoldersBeyondThePathLimit unreachable(deep, 8);
    EXPECT_EQ(m_store->totalDiskSize(folder.path()), expected);
}

TEST_P(DiskSizeWalkTest, TotalDiskSizeWalksADeepTreeWithOneFreeDescriptor)
{
    TemporaryDirectory folder;
    fs::path deep = folder.path();
    for (int level = 0; level < 40; ++level) {
        deep /= "level" + std::to_string(level);
        fs::create_directory(deep);
        std::ofstream(deep / "file.bin") << std::string(10, 'f');
    }
    OneDescriptorLeft nearTheLimit;
    EXPECT_EQ(m_store->totalDiskSize(folder.path()), 400);
}

INSTANTIATE_TEST_SUITE_P(Stores, DiskSizeWalkTest, ::testing::Values(StoreKind::File, StoreKind::Memory),
    [](const auto& info) { return PrintToString(info.param); });

} // namespace
} // namespace kastorel::testing
