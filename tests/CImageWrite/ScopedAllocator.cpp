// The bridge takes a plain function pointer, so the counters live in this
// file; tests that use them run one at a time.
#include "ScopedAllocator.h"

#include "CImageWritePrivate.h"

#include <cstdlib>

namespace kastorel::testing {

namespace {

int g_growths = 0;
int g_failingGrowth = 0;
std::size_t g_lastRequest = 0;
ks_realloc_fn g_previous = nullptr;

void* countingRealloc(void* block, std::size_t size)
{
    ++g_growths;
    g_lastRequest = size;
    if (g_failingGrowth != 0 && g_growths >= g_failingGrowth)
        return nullptr;
    return std::realloc(block, size);
}

} // namespace

ScopedAllocator::ScopedAllocator(int failingGrowth)
{
    g_growths = 0;
    g_lastRequest = 0;
    g_failingGrowth = failingGrowth;
    g_previous = ks_test_set_realloc(countingRealloc);
}

ScopedAllocator::~ScopedAllocator()
{
    ks_test_set_realloc(g_previous);
}

int ScopedAllocator::growths() const
{
    return g_growths;
}

std::size_t ScopedAllocator::lastRequest() const
{
    return g_lastRequest;
}

} // namespace kastorel::testing
