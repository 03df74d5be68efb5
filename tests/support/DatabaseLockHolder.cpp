// Holding a database's lock in a helper process for a while.
#include "support/DatabaseLockHolder.h"

namespace kastorel::testing {

DatabaseLockHolder::DatabaseLockHolder(
    const std::string& helperProgram, const std::filesystem::path& database, Kind kind)
    : m_holder({helperProgram, kind == Kind::Write ? "hold-write-lock" : "hold-exclusive-lock", database.string()})
{
    m_locked = m_holder.readLine() == "locked";
}

DatabaseLockHolder::~DatabaseLockHolder()
{
    release();
}

void DatabaseLockHolder::release()
{
    if (m_releaser.joinable())
        m_releaser.join();
    // The helper rolls back and ends when its input closes; once it has
    // ended, the lock is free.
    m_holder.closeInput();
    m_holder.wait();
}

void DatabaseLockHolder::releaseAfter(std::chrono::milliseconds delay)
{
    m_releaser = std::thread([this, delay] {
        std::this_thread::sleep_for(delay);
        m_holder.closeInput();
    });
}

} // namespace kastorel::testing
