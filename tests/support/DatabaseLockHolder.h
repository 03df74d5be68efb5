// Another process holding a SQLite file's write lock, as a backup or a
// sqlite3 shell would: taken when the holder is made, given up when asked,
// after a delay, or when the holder goes.
#pragma once

#include "support/ChildProgram.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace kastorel::testing {

class DatabaseLockHolder {
public:
    // BEGIN IMMEDIATE keeps other writers out; BEGIN EXCLUSIVE, on a file
    // not yet in WAL mode, keeps readers out as well.
    enum class Kind { Write, Exclusive };

    // `helperProgram` is the store's test helper, which takes the lock
    // (creating the file if needed) and says so before this returns.
    DatabaseLockHolder(const std::string& helperProgram, const std::filesystem::path& database,
        Kind kind = Kind::Write);
    ~DatabaseLockHolder();
    DatabaseLockHolder(const DatabaseLockHolder&) = delete;
    DatabaseLockHolder& operator=(const DatabaseLockHolder&) = delete;

    // True when the helper said it holds the lock.
    bool isLocked() const { return m_locked; }
    // Gives the lock up now (or when a release asked for earlier is due)
    // and returns once it is free; or gives it up `delay` from now without
    // blocking the caller, who can meanwhile wait on the lock.
    void release();
    void releaseAfter(std::chrono::milliseconds delay);

private:
    ChildProgram m_holder;
    bool m_locked = false;
    std::thread m_releaser;
};

} // namespace kastorel::testing
