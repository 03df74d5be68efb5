// UTF-8 and UTF-16 through the system's own converters. Without the
// "invalid characters" flags both replace ill-formed input with U+FFFD.
#include "Platform/WindowsText.h"

#include "Capture/WindowsHandle.h"

#include <climits>

namespace kastorel {

std::wstring widenUtf8(std::string_view utf8)
{
    // Empty input gives an empty string, and so does input longer than INT_MAX bytes, because the
    // system converters take the length as an int.
    if (utf8.empty() || utf8.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(utf8.size());
    // The first call, with no buffer, returns how many UTF-16 units are needed; the second fills a
    // string of exactly that size. For example, "é" is two bytes and one unit.
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (units <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), units);
    return wide;
}

std::string narrowToUtf8(std::wstring_view utf16)
{
    if (utf16.empty() || utf16.size() > INT_MAX)
        return {};
    const int length = static_cast<int>(utf16.size());
    // Same two-step sizing in the other direction: one unit U+00E9 needs two UTF-8 bytes.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

} // namespace kastorel
