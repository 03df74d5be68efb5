// Writing and reading the stored time text of a capture.
#include "Models/StoredTime.h"

#include <cmath>
#include <cstdio>

namespace kastorel::StoredTime {

namespace {

using namespace std::chrono;

constexpr sys_days kFirstDay = sys_days{year{0} / January / 1};
constexpr sys_days kDayAfterLast = sys_days{year{10000} / January / 1};

// A cursor over the text being read; every reader either consumes what it
// expects and says yes, or says no.
class TextReader {
public:
    explicit TextReader(std::string_view text) : m_text(text) { }

    bool atEnd() const { return m_position == m_text.size(); }

    bool readChar(char expected)
    {
        if (atEnd() || m_text[m_position] != expected)
            return false;
        ++m_position;
        return true;
    }

    std::optional<char> readOneOf(std::string_view choices)
    {
        if (atEnd() || choices.find(m_text[m_position]) == std::string_view::npos)
            return std::nullopt;
        return m_text[m_position++];
    }

    // Exactly `count` ASCII digits.
    std::optional<int> readDigits(int count)
    {
        if (m_text.size() - m_position < static_cast<size_t>(count))
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            char c = m_text[m_position + i];
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        m_position += count;
        return value;
    }

    // One or more digits; the first three count as milliseconds.
    std::optional<int> readFractionMilliseconds()
    {
        int milliseconds = 0;
        int digits = 0;
        while (!atEnd() && m_text[m_position] >= '0' && m_text[m_position] <= '9') {
            if (digits < 3)
                milliseconds = milliseconds * 10 + (m_text[m_position] - '0');
            ++digits;
            ++m_position;
        }
        if (digits == 0)
            return std::nullopt;
        for (int i = digits; i < 3; ++i)
            milliseconds *= 10;
        return milliseconds;
    }

private:
    std::string_view m_text;
    size_t m_position = 0;
};

std::optional<Timestamp> checked(Timestamp time)
{
    if (!isRepresentable(time))
        return std::nullopt;
    return time;
}

} // namespace

Timestamp earliest()
{
    return Timestamp{kFirstDay.time_since_epoch()};
}

Timestamp latest()
{
    return Timestamp{kDayAfterLast.time_since_epoch()} - microseconds{1};
}

bool isRepresentable(Timestamp time)
{
    return time >= earliest() && time <= latest();
}

std::string format(Timestamp time)
{
    if (!isRepresentable(time))
        throw std::out_of_range("time outside the years 0000 to 9999");
    auto cut = floor<milliseconds>(time);
    auto day = floor<days>(cut);
    year_month_day date{day};
    hh_mm_ss<milliseconds> clock{cut - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03d",
        static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
        static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
        static_cast<int>(clock.subseconds().count()));
    return text;
}

std::optional<Timestamp> parse(std::string_view text)
{
    TextReader reader(text);
    auto yearValue = reader.readDigits(4);
    if (!yearValue || !reader.readChar('-'))
        return std::nullopt;
    auto monthValue = reader.readDigits(2);
    if (!monthValue || !reader.readChar('-'))
        return std::nullopt;
    auto dayValue = reader.readDigits(2);
    if (!dayValue)
        return std::nullopt;
    year_month_day date{year{*yearValue}, month{static_cast<unsigned>(*monthValue)},
        day{static_cast<unsigned>(*dayValue)}};
    if (!date.ok())
        return std::nullopt;
    Timestamp result{sys_days{date}.time_since_epoch()};
    if (reader.atEnd())
        return checked(result);

    if (!reader.readOneOf(" T"))
        return std::nullopt;
    auto hourValue = reader.readDigits(2);
    if (!hourValue || !reader.readChar(':'))
        return std::nullopt;
    auto minuteValue = reader.readDigits(2);
    if (!minuteValue || *hourValue > 23 || *minuteValue > 59)
        return std::nullopt;
    result += hours{*hourValue} + minutes{*minuteValue};

    if (reader.readChar(':')) {
        auto secondValue = reader.readDigits(2);
        if (!secondValue || *secondValue > 59)
            return std::nullopt;
        result += seconds{*secondValue};
        if (reader.readChar('.')) {
            auto fraction = reader.readFractionMilliseconds();
            if (!fraction)
                return std::nullopt;
            result += milliseconds{*fraction};
        }
    }

    if (reader.readChar('Z')) {
        // UTC already.
    } else if (auto sign = reader.readOneOf("+-")) {
        auto offsetHours = reader.readDigits(2);
        if (!offsetHours || !reader.readChar(':'))
            return std::nullopt;
        auto offsetMinutes = reader.readDigits(2);
        if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        // The text names local time at that offset; UTC is local minus offset.
        auto offset = hours{*offsetHours} + minutes{*offsetMinutes};
        result += (*sign == '+') ? -offset : offset;
    }
    if (!reader.atEnd())
        return std::nullopt;
    return checked(result);
}

std::optional<Timestamp> fromUnixSeconds(std::int64_t secondsSinceEpoch)
{
    // Checked in whole seconds, before the count is scaled to microseconds,
    // where a count of seconds above about 9.2e12 would overflow.
    constexpr auto first = duration_cast<seconds>(kFirstDay.time_since_epoch()).count();
    constexpr auto end = duration_cast<seconds>(kDayAfterLast.time_since_epoch()).count();
    if (secondsSinceEpoch < first || secondsSinceEpoch >= end)
        return std::nullopt;
    return Timestamp{seconds{secondsSinceEpoch}};
}

std::optional<Timestamp> fromUnixSeconds(double secondsSinceEpoch)
{
    if (!std::isfinite(secondsSinceEpoch))
        return std::nullopt;
    double micro = std::floor(secondsSinceEpoch * 1e6);
    // The bounds as doubles keep the conversion defined; they are rounded
    // (the last microsecond of 9999 becomes the first of 10000), so the
    // exact check comes after it.
    if (micro < static_cast<double>(earliest().time_since_epoch().count())
        || micro > static_cast<double>(latest().time_since_epoch().count()))
        return std::nullopt;
    return checked(Timestamp{microseconds{static_cast<std::int64_t>(micro)}});
}

} // namespace kastorel::StoredTime
