// Swaps the image-writer bridge's growth allocator for the length of a test,
// so a test can count growths or make one of them fail.
#pragma once

#include <cstddef>

namespace kastorel::testing {

class ScopedAllocator {
public:
    // Growths number 1, 2, ...; growth `failingGrowth` returns NULL, and so
    // does every later one. 0 never fails.
    explicit ScopedAllocator(int failingGrowth = 0);
    ~ScopedAllocator();
    ScopedAllocator(const ScopedAllocator&) = delete;
    ScopedAllocator& operator=(const ScopedAllocator&) = delete;

    int growths() const;
    // The size the latest growth asked for.
    std::size_t lastRequest() const;
};

} // namespace kastorel::testing
