// The point in time that a capture carries.
//
// Microseconds since 1970 in UTC: finer than the millisecond that the store
// keeps, and wide enough for every year that the stored time text can name.
#pragma once

#include <chrono>

namespace kastorel {

using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

// The current time, cut to the timestamp's resolution.
inline Timestamp currentTimestamp()
{
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

} // namespace kastorel
