// Lending read connections out and taking them back.
#include "Database/SQLiteReaderPool.h"

namespace kastorel {

SQLiteReaderPool::Lease::Lease(SQLiteReaderPool& pool, std::unique_ptr<SQLiteConnection> connection)
    : m_pool(&pool)
    , m_connection(std::move(connection))
{
}

SQLiteReaderPool::Lease::Lease(Lease&& other) noexcept
    : m_pool(other.m_pool)
    , m_connection(std::move(other.m_connection))
{
}

SQLiteReaderPool::Lease::~Lease()
{
    if (m_connection)
        m_pool->giveBack(std::move(m_connection));
}

SQLiteReaderPool::SQLiteReaderPool(std::size_t capacity, Opener open)
    : m_capacity(capacity)
    , m_open(std::move(open))
{
}

SQLiteReaderPool::Lease SQLiteReaderPool::acquire()
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [&] { return !m_free.empty() || m_opened < m_capacity; });
    if (!m_free.empty()) {
        auto connection = std::move(m_free.back());
        m_free.pop_back();
        return Lease(*this, std::move(connection));
    }
    // Open outside the lock: setting a connection up may wait for a lock
    // held by another process, and other reads must not wait on that.
    ++m_opened;
    lock.unlock();
    try {
        return Lease(*this, m_open());
    } catch (...) {
        lock.lock();
        --m_opened;
        lock.unlock();
        m_released.notify_one();
        throw;
    }
}

std::size_t SQLiteReaderPool::openCount() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

void SQLiteReaderPool::giveBack(std::unique_ptr<SQLiteConnection> connection)
{
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(connection));
    }
    m_released.notify_one();
}

} // namespace kastorel
