// The text form in which a capture's time is stored: "yyyy-MM-dd HH:mm:ss.SSS"
// in UTC, always 23 characters, so that comparing two texts orders the times.
//
// Writing cuts the fraction to whole milliseconds (never rounds up). Reading
// also takes the forms that other writers may have left in the column: a
// date alone, fewer time fields, any number of fraction digits, a "T"
// separator, a "Z" or "+hh:mm" suffix, and numbers of seconds since 1970.
#pragma once

#include "Models/Timestamp.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kastorel::StoredTime {

// The earliest and latest times the text can name: years 0000 to 9999.
Timestamp earliest();
Timestamp latest();
bool isRepresentable(Timestamp time);

// The stored text of a time. Throws std::out_of_range for a time outside
// the years 0000 to 9999, which the four-digit year cannot hold.
std::string format(Timestamp time);

// Reads a stored text back; nothing when the text is no time.
std::optional<Timestamp> parse(std::string_view text);

// Reads an INTEGER or REAL column value: seconds since 1970-01-01 UTC.
// Nothing when the number is not finite or names no representable time.
std::optional<Timestamp> fromUnixSeconds(std::int64_t seconds);
std::optional<Timestamp> fromUnixSeconds(double seconds);

} // namespace kastorel::StoredTime
