// The local calendar on POSIX, from the C library's time zone rules.
#include "Platform/LocalCalendar.h"

#include <ctime>

namespace kastorel {

LocalCalendarDate localCalendarDate(std::int64_t secondsSinceEpoch)
{
    const auto calendarSeconds = static_cast<std::time_t>(secondsSinceEpoch);
    // localtime_r does not look at the zone setting again by itself.
    tzset();
    std::tm local {};
    localtime_r(&calendarSeconds, &local);
    return {static_cast<std::int64_t>(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace kastorel
