// The stored time text: written in UTC, cut to the millisecond, and read
// back from the forms other writers leave.
#include "Models/StoredTime.h"
#include "support/EnvironmentVariables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace kastorel;
using namespace std::chrono;

namespace {

// Builds the timestamp from calendar fields through sys_days, so no time zone is consulted; micro
// adds microseconds, e.g. 999'600 for the truncation tests.
Timestamp utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0, int micro = 0)
{
    return Timestamp{(sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s}
        + microseconds{micro}).time_since_epoch()};
}

// Sets the process's time zone for one test and restores it afterwards.
class ScopedTimeZone {
public:
    // Saves any existing TZ before overwriting it; tzset makes the C library re-read TZ, so later
    // local-time conversions see the new zone.
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        kastorel::testing::setEnvironmentVariable("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        // An empty saved value means TZ was absent or empty before, and either way it is removed
        // rather than restored.
        if (m_old.empty())
            kastorel::testing::unsetEnvironmentVariable("TZ");
        else
            kastorel::testing::setEnvironmentVariable("TZ", m_old);
        tzset();
    }

private:
    std::string m_old;
};

} // namespace

TEST(StoredTime, WritesUTCCutToTheMillisecond)
{
    // 999'600 microseconds is 999.6 ms; the text keeps .999 rather than rounding into the next
    // second.
    EXPECT_EQ(StoredTime::format(utc(2024, 3, 5, 14, 7, 9, 999'600)), "2024-03-05 14:07:09.999");
    EXPECT_EQ(StoredTime::format(utc(2024, 3, 5, 14, 7, 9)), "2024-03-05 14:07:09.000");
    EXPECT_EQ(StoredTime::format(utc(1970, 1, 1)), "1970-01-01 00:00:00.000");
    // Before 1970 the cut still goes toward the earlier millisecond.
    EXPECT_EQ(StoredTime::format(utc(1969, 12, 31, 23, 59, 59, 999'999)), "1969-12-31 23:59:59.999");
    // The text range ends at the last millisecond of year 9999 and starts at year 0, so years stay
    // four digits; one microsecond past latest() throws out_of_range.
    EXPECT_EQ(StoredTime::format(StoredTime::latest()), "9999-12-31 23:59:59.999");
    EXPECT_EQ(StoredTime::format(StoredTime::earliest()), "0000-01-01 00:00:00.000");
    EXPECT_THROW(StoredTime::format(StoredTime::latest() + microseconds{1}), std::out_of_range);
}

TEST(StoredTime, DoesNotDependOnTheLocalTimeZone)
{
    // The zone stays set until tokyo is destroyed at the end of this test, so it covers both the
    // format and the parse below.
    ScopedTimeZone tokyo("Asia/Tokyo");
    // 09:30 on 1 January 2024 in UTC+9 is 00:30 UTC.
    EXPECT_EQ(StoredTime::format(utc(2024, 1, 1, 0, 30)), "2024-01-01 00:30:00.000");
    EXPECT_EQ(StoredTime::parse("2024-01-01 00:30:00.000"), utc(2024, 1, 1, 0, 30));
}

TEST(StoredTime, TextOrderIsTimeOrder)
{
    // The two times straddle a month change; fixed-width, zero-padded fields of 23 characters let
    // plain string comparison follow time order.
    auto earlier = StoredTime::format(utc(2024, 9, 30, 23, 59, 59, 999'000));
    auto later = StoredTime::format(utc(2024, 10, 1));
    EXPECT_LT(earlier, later);
    EXPECT_EQ(earlier.size(), 23u);
}

TEST(StoredTime, ReadsItsOwnTextBackCut)
{
    auto time = utc(2024, 3, 5, 14, 7, 9, 999'600);
    // Writing then reading drops the sub-millisecond part: 999'600 microseconds come back as
    // 999'000.
    EXPECT_EQ(StoredTime::parse(StoredTime::format(time)), utc(2024, 3, 5, 14, 7, 9, 999'000));
}

TEST(StoredTime, ReadsOtherWritersForms)
{
    struct Case {
        const char* text;
        Timestamp expected;
    };
    // Seconds and fraction are optional, and T or a space may separate date and time. Fraction
    // digits past the millisecond are cut, so .123456789 gives 123 ms. An offset is subtracted:
    // 14:07:09.250+02:00 gives 12:07:09.250 UTC, and 23:30-01:30 rolls over to 01:00 the next day.
    const Case cases[] = {
        { "2024-03-05", utc(2024, 3, 5) },
        { "2024-03-05 14:07", utc(2024, 3, 5, 14, 7) },
        { "2024-03-05 14:07:09", utc(2024, 3, 5, 14, 7, 9) },
        { "2024-03-05 14:07:09.5", utc(2024, 3, 5, 14, 7, 9, 500'000) },
        { "2024-03-05 14:07:09.123456789", utc(2024, 3, 5, 14, 7, 9, 123'000) },
        { "2024-03-05T14:07:09Z", utc(2024, 3, 5, 14, 7, 9) },
        { "2024-03-05T14:07Z", utc(2024, 3, 5, 14, 7) },
        { "2024-03-05 14:07:09.250+02:00", utc(2024, 3, 5, 12, 7, 9, 250'000) },
        { "2024-03-05T23:30:00-01:30", utc(2024, 3, 6, 1, 0) },
        { "2024-02-29 00:00:00.000", utc(2024, 2, 29) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoredTime::parse(c.text), c.expected) << c.text;
}

TEST(StoredTime, RefusesTextThatNamesNoTime)
{
    // Each text breaks one rule: a lone time, leading or trailing space, unpadded or missing
    // fields, a dot with no digits, Z after a bare date, an offset without a colon or minutes, an
    // out-of-range month, hour, minute or second, a leap day in a common year, or trailing junk.
    const char* refused[] = {
        "14:07",
        "",
        "yesterday",
        "2024-03-05 ",
        "2024-3-5",
        "2024-03-05 14",
        "2024-03-05 14:07:09.",
        "2024-03-05 14:07:09 ",
        "2024-03-05Z",
        "2024-03-05 14:07:09+0200",
        "2024-03-05 14:07:09+02",
        "2024-13-01",
        "2023-02-29",
        "2024-03-05 24:00",
        "2024-03-05 14:60",
        "2024-03-05 14:07:60",
        " 2024-03-05",
        "2024-03-05x",
    };
    for (const char* text : refused)
        EXPECT_FALSE(StoredTime::parse(text).has_value()) << '"' << text << '"';
}

TEST(StoredTime, ReadsSecondsSince1970)
{
    // The integer and double overloads agree; the double keeps its fraction, so 1.5 gives 500'000
    // microseconds, and negative values land before 1970.
    EXPECT_EQ(StoredTime::fromUnixSeconds(std::int64_t{60}), utc(1970, 1, 1, 0, 1));
    EXPECT_EQ(StoredTime::fromUnixSeconds(60.0), utc(1970, 1, 1, 0, 1));
    EXPECT_EQ(StoredTime::fromUnixSeconds(1.5), utc(1970, 1, 1, 0, 0, 1, 500'000));
    EXPECT_EQ(StoredTime::fromUnixSeconds(-1.0), utc(1969, 12, 31, 23, 59, 59));
    // Non-finite, huge and int64-maximum inputs give an empty result instead of overflowing.
    EXPECT_FALSE(StoredTime::fromUnixSeconds(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(StoredTime::fromUnixSeconds(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(StoredTime::fromUnixSeconds(1e300));
    EXPECT_FALSE(StoredTime::fromUnixSeconds(std::numeric_limits<std::int64_t>::max()));
    // The accepted range matches the text range: one second past the last second of year 9999, or
    // one before the first second of year 0, is refused.
    EXPECT_FALSE(StoredTime::fromUnixSeconds(std::int64_t{253402300800})); // year 10000
    EXPECT_EQ(StoredTime::fromUnixSeconds(std::int64_t{253402300799}), utc(9999, 12, 31, 23, 59, 59));
    EXPECT_EQ(StoredTime::fromUnixSeconds(std::int64_t{-62167219200}), utc(0, 1, 1, 0, 0));
    EXPECT_FALSE(StoredTime::fromUnixSeconds(std::int64_t{-62167219201}));
    // Seconds whose count of microseconds no longer fits in 64 bits.
    for (std::int64_t seconds : {std::int64_t{10'000'000'000'000}, std::int64_t{-10'000'000'000'000}})
        EXPECT_FALSE(StoredTime::fromUnixSeconds(seconds)) << seconds;
    // The double overload refuses the same first second of year 10000.
    EXPECT_FALSE(StoredTime::fromUnixSeconds(253402300800.0));
    EXPECT_EQ(StoredTime::fromUnixSeconds(253402300799.0), utc(9999, 12, 31, 23, 59, 59));
}
