// Text for the calls that take NUL-terminated UTF-16: the platform's wide
// calls on Windows and the timeline window's bridge on every platform.
#pragma once

#include <string>
#include <string_view>

namespace kastorel {

// The UTF-16 code units of `utf8`; c_str() gives them with the closing 0.
// A byte sequence that is not UTF-8 becomes U+FFFD rather than being dropped.
std::u16string wideZ(std::string_view utf8);

} // namespace kastorel
