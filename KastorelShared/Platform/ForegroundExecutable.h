// The one thing the foreground application's name needs from the platform:
// the path of the executable that owns the foreground window.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace kastorel {

// A path as the platform hands it over: bytes meant as UTF-8 (Linux), or
// UTF-16 code units (Windows). Neither is checked for well-formedness here.
using ExecutablePath = std::variant<std::string, std::u16string>;

// The path of the executable of the process that owns the foreground window,
// or no path when there is no foreground window or any step of finding its
// executable fails. No state; safe on any thread; never throws.
std::optional<ExecutablePath> foregroundExecutablePath();

} // namespace kastorel
