// The read connections of a file store: at most `capacity` of them, each
// opened the first time a read finds none free. A read that finds every
// connection busy waits, without a time-out, until one comes back.
#pragma once

#include "Database/SQLiteConnection.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kastorel {

class SQLiteReaderPool {
public:
    using Opener = std::function<std::unique_ptr<SQLiteConnection>()>;

    // A connection lent to one read; given back when the lease ends.
    class Lease {
    public:
        Lease(SQLiteReaderPool& pool, std::unique_ptr<SQLiteConnection> connection, std::uint64_t generation);
        ~Lease();
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        SQLiteConnection& connection() const { return *m_connection; }

    private:
        SQLiteReaderPool* m_pool;
        std::unique_ptr<SQLiteConnection> m_connection;
        std::uint64_t m_generation;
    };

    SQLiteReaderPool(std::size_t capacity, Opener open);

    // Blocks until a connection is free or may be opened. Throws what the
    // opener throws; the slot it would have taken stays free.
    Lease acquire();

    // Connections opened so far (free or lent out).
    std::size_t openCount() const;

    // Closes the free connections, and each lent one when it comes back:
    // the file they were opened on is no longer the store's. Later reads
    // open new ones.
    void retire();

private:
    void giveBack(std::unique_ptr<SQLiteConnection> connection, std::uint64_t generation);

    const std::size_t m_capacity;
    const Opener m_open;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::vector<std::unique_ptr<SQLiteConnection>> m_free;
    std::size_t m_opened = 0;
    // Bumped by retire(); a connection of an older generation is not reused.
    std::uint64_t m_generation = 0;
};

} // namespace kastorel
