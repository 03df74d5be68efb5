// The local calendar on Windows, from the C runtime's time zone rules, which
// follow the system's zone (and a TZ variable, where one is set).
#include "Platform/LocalCalendar.h"

#include <ctime>

namespace kastorel {

LocalCalendarDate localCalendarDate(std::int64_t secondsSinceEpoch)
{
    const auto calendarSeconds = static_cast<std::time_t>(secondsSinceEpoch);
    // The runtime reads the zone once and keeps it: ask again, so that a
    // change of zone while the program runs is followed.
    _tzset();
    std::tm local {};
    if (localtime_s(&local, &calendarSeconds) != 0)
        return { 1900, 1, 0 };
    return { static_cast<std::int64_t>(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday };
}

} // namespace kastorel
