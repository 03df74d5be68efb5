// A request to stop, or only to wake up, that a sleeping thread hears at
// once. It is a plain mutex, condition variable, flag and counter on
// purpose: a wait on std::condition_variable_any with a std::stop_token, and
// a std::stop_callback waking a condition variable, both hung now and then
// under wine (MinGW's libstdc++ over winpthreads), never to wake.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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

    // Ends the sleep in progress, or the next one when a wake is armed and
    // none is in progress, without asking anyone to stop.
    void wake()
    {
        std::lock_guard lock(m_mutex);
        ++m_wakes;
        m_wakeUp.notify_all();
    }

    // Forgets the wakes so far: from here on only a new one ends a sleep.
    // Armed before the sleeper reads what it sleeps for, so that a wake
    // sent after that reading is never lost.
    void armWake()
    {
        std::lock_guard lock(m_mutex);
        m_armedWakes = m_wakes;
    }

    // True when a wake came after the last armWake().
    bool woken() const
    {
        std::lock_guard lock(m_mutex);
        return m_wakes != m_armedWakes;
    }

    // Sleeps the duration, or less when a stop is requested or a wake comes;
    // true when a stop was requested.
    bool sleepFor(std::chrono::seconds duration) const
    {
        // Waiting a day at a time keeps every deadline far inside the
        // clock's range, however long the whole sleep is.
        constexpr std::chrono::seconds longestWait = std::chrono::hours(24);
        std::unique_lock lock(m_mutex);
        auto interrupted = [this] { return m_requested || m_wakes != m_armedWakes; };
        while (duration > std::chrono::seconds::zero() && !interrupted()) {
            const auto wait = std::min(duration, longestWait);
            m_wakeUp.wait_until(lock, std::chrono::steady_clock::now() + wait, interrupted);
            duration -= wait;
        }
        return m_requested;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wakeUp;
    bool m_requested = false;
    std::uint64_t m_wakes = 0;
    std::uint64_t m_armedWakes = 0;
};

} // namespace kastorel
