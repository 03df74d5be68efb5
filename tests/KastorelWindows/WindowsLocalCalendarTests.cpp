// The local calendar on Windows follows the time zone in force at each call.
#include "Platform/LocalCalendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace kastorel;

namespace {

// Sets TZ for one test, and puts back what was there.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone)
    {
        if (const char* earlier = std::getenv("TZ"))
            m_earlier = earlier;
        _putenv_s("TZ", zone);
    }
    ~ScopedZone() { _putenv_s("TZ", m_earlier ? m_earlier->c_str() : ""); }

private:
    std::optional<std::string> m_earlier;
};

bool operator==(const LocalCalendarDate& a, const LocalCalendarDate& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

} // namespace

TEST(WindowsLocalCalendarTest, FollowsTheZoneInForceAtEachCall)
{
    // 2023-11-14 22:13:20 UTC.
    const std::int64_t moment = 1700000000;
    struct Case {
        const char* zone;
        LocalCalendarDate date;
    };
    for (const Case& c : { Case { "UTC0", { 2023, 11, 14 } }, Case { "AAA-3", { 2023, 11, 15 } },
             Case { "BBB10", { 2023, 11, 14 } }, Case { "UTC0", { 2023, 11, 14 } } }) {
        const ScopedZone zone(c.zone);
        const auto date = localCalendarDate(moment);
        EXPECT_TRUE(date == c.date) << c.zone << ": " << date.year << "-" << date.month << "-" << date.day;
    }
}

TEST(WindowsLocalCalendarTest, CountsYearsAndMonthsFromOne)
{
    const ScopedZone zone("UTC0");
    EXPECT_TRUE(localCalendarDate(0) == (LocalCalendarDate { 1970, 1, 1 }));
    EXPECT_TRUE(localCalendarDate(951782400) == (LocalCalendarDate { 2000, 2, 29 }));
}
