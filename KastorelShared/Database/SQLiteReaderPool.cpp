// Lending read connections out and taking them back.
#include "Database/SQLiteReaderPool.h"

namespace kastorel {

SQLiteReaderPool::Lease::Lease(
    SQLiteReaderPool& pool, std::unique_ptr<SQLiteConnection> connection, std::uint64_t generation)
    : m_pool(&pool)
    , m_connection(std::move(connection))
    , m_generation(generation)
{
}

SQLiteReaderPool::Lease::Lease(Lease&& other) noexcept
    : m_pool(other.m_pool)
    , m_connection(std::move(other.m_connection))
    , m_generation(other.m_generation)
{
}

SQLiteReaderPool::Lease::~Lease()
{
    if (m_connection)
        m_pool->giveBack(std::move(m_connection), m_generation);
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
        return Lease(*this, std::move(connection), m_generation);
    }
    // Open outside the lock: setting a connection up may wait for a lock
    // held by another process, and other reads must not wait on that.
    ++m_opened;
    const std::uint64_t generation = m_generation;
    lock.unlock();
    try {
        return Lease(*this, m_open(), generation);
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

void SQLiteReaderPool::retire()
{
    std::vector<std::unique_ptr<SQLiteConnection>> retired;
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_opened -= m_free.size();
        retired.swap(m_free);
    }
    // Closed outside the lock; a read waiting for a slot may open one now.
    retired.clear();
    m_released.notify_all();
}

void SQLiteReaderPool::giveBack(std::unique_ptr<SQLiteConnection> connection, std::uint64_t generation)
{
    {
        std::lock_guard lock(m_mutex);
        if (generation == m_generation) {
            m_free.push_back(std::move(connection));
        } else {
            --m_opened;
        }
    }
    // Closed, when retired, outside the lock.
    connection.reset();
    m_released.notify_one();
}

} // namespace kastorel
