// The Win32 headers, without their min/max macros and rarely used parts,
// and ownership of a Win32 handle: the handle is given back through
// `release` when its owner goes, on every path. A null handle is never
// released.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>
#include <type_traits>

namespace kastorel {

template<auto release>
struct ReleaseWith {
    template<typename Handle>
    void operator()(Handle handle) const
    {
        release(handle);
    }
};

// Handle is a Win32 handle type (a pointer): HANDLE, HDC, HBITMAP...
template<typename Handle, auto release>
using WindowsHandle = std::unique_ptr<std::remove_pointer_t<Handle>, ReleaseWith<release>>;

} // namespace kastorel
