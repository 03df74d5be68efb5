// The calendar date of a moment in the user's local time zone: the capture
// folders are named by it.
#pragma once

#include <cstdint>

namespace kastorel {

struct LocalCalendarDate {
    std::int64_t year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
};

// The local date of the moment that lies `secondsSinceEpoch` whole seconds
// after 1970-01-01 00:00 UTC, in the time zone the system is set to at the
// time of the call (a change of zone while the program runs is followed).
// A moment the platform cannot convert gives year 1900, month 1, day 0.
LocalCalendarDate localCalendarDate(std::int64_t secondsSinceEpoch);

} // namespace kastorel
