// Text across the Win32 boundary: the program keeps UTF-8, the wide calls
// take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace kastorel {

// Ill-formed input (bytes that are not UTF-8, unpaired surrogates) becomes
// U+FFFD instead of being dropped, so a conversion never fails.
std::wstring widenUtf8(std::string_view utf8);
std::string narrowToUtf8(std::wstring_view utf16);

} // namespace kastorel
