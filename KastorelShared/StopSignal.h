// A request to stop that a sleeping thread hears at once. It is a plain
// mutex, condition variable and flag on purpose: a wait on
// std::condition_variable_any with a std::stop_token, and a
// std::stop_callback waking a condition variable, both hung now and then
// under wine (MinGW's libstdc++ over winpthreads), never to wake.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kastorel {

class StopSignal {
public:
    StopSignal() = default;
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Ends every sleep in progress and every later one at once.
    void request()
    {
        std::lock_guard lock(m_mutex);
        m_requested = true;
        m_wakeUp.notify_all();
    }

    bool requested() const
    {
        std::lock_guard lock(m_mutex);
        return m_requested;
    }

    // Sleeps the duration, or less when a stop is requested; true when it was.
    bool sleepFor(std::chrono::seconds duration) const
    {
        // Waiting a day at a time keeps every deadline far inside the
        // clock's range, however long the whole sleep is.
        constexpr std::chrono::seconds longestWait = std::chrono::hours(24);
        std::unique_lock lock(m_mutex);
        while (duration > std::chrono::seconds::zero() && !m_requested) {
            const auto wait = std::min(duration, longestWait);
            m_wakeUp.wait_until(lock, std::chrono::steady_clock::now() + wait, [this] { return m_requested; });
            duration -= wait;
        }
        return m_requested;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wakeUp;
    bool m_requested = false;
};

} // namespace kastorel
