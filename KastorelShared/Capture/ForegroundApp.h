// The name of the application the user is working in: the file name of the
// executable that owns the foreground window. Each platform's probe finds
// the executable's path (Platform/ForegroundExecutable.h); turning that path
// into the name is written once here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kastorel {

// The foreground application's name on this platform, or no name when there
// is no foreground window or any step of finding its executable fails.
// No state; safe on any thread; never throws.
std::optional<std::string> foregroundAppName();

// The last component of an executable's path, split at "\" and "/" with
// empty components dropped; a text of separators only comes back whole.
// Letter case and extension are kept. A separator that a following
// combining mark joins into one character is no separator. Ill-formed input
// (bytes that are not UTF-8, unpaired surrogates) becomes U+FFFD. The name
// comes back as UTF-8.
std::string appNameFromExecutablePath(std::string_view utf8Path);
std::string appNameFromExecutablePath(std::u16string_view utf16Path);

} // namespace kastorel
