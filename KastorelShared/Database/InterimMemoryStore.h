// The capture store while its file cannot be opened for a passing reason (a
// lock another process holds, a full disk, a folder that may not be
// written): the records are kept in memory, the file is tried again on a
// back-off, and once it opens the records kept so far move into it, in
// their order and with all their data (the file gives them new ids), and
// every later operation runs there. Readers see the records wherever they
// are at the time.
//
// A file refused for good (no database, written by a later version...) is
// never tried again: the records then stay in memory.
#pragma once

#include "Database/DatabaseManager.h"
#include "Protocols/DatabaseManaging.h"
#include "StopSignal.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

namespace kastorel {

class InterimMemoryStore final : public DatabaseManaging {
public:
    // Opens the file store; throws when it cannot.
    using FileStoreOpener = std::function<std::shared_ptr<DatabaseManager>()>;
    // The first try comes `first` after the store was made; each later one
    // waits twice as long as the one before, but never above `longest`.
    struct RetryDelays {
        std::chrono::seconds first;
        std::chrono::seconds longest;
    };
    // Told, on the thread that moved them, how many records went to the file.
    using MoveObserver = std::function<void(std::size_t moved)>;

    // Starts on an empty in-memory store (throws DatabaseError when not
    // even that can be opened) and, given delays, a thread that tries the
    // file until it opens or is refused for good; without delays the file
    // is tried only through tryFileStore().
    InterimMemoryStore(FileStoreOpener openFileStore, std::optional<RetryDelays> retries,
        MoveObserver onMoved = nullptr);
    ~InterimMemoryStore() override;
    InterimMemoryStore(const InterimMemoryStore&) = delete;
    InterimMemoryStore& operator=(const InterimMemoryStore&) = delete;

    // Tries the file once now, unless the records are there already or it
    // was refused for good. True when the records are in the file.
    bool tryFileStore();
    bool isOnFile() const { return m_onFile; }
    // The file was refused for a reason that does not pass.
    bool gaveUpOnFile() const { return m_gaveUp; }

    void insert(Capture& capture) override;
    std::vector<Capture> search(std::string_view query) override;
    std::vector<Capture> fetchRecent(std::int64_t limit) override;
    std::vector<std::string> deleteOlderThan(double seconds) override;
    std::int64_t totalDiskSize(const std::filesystem::path& directory) override;
    std::set<std::string> fetchImagePaths() override;
    // Once the records are in the file, and not before.
    bool holdsEveryStoredRecord() override { return m_onFile; }

private:
    void retryUntilOnFile(RetryDelays delays);
    // The number of records moved, or nothing when they stay in memory.
    std::optional<std::size_t> moveInto(const std::shared_ptr<DatabaseManager>& file);

    const FileStoreOpener m_openFileStore;
    const MoveObserver m_onMoved;
    // Every operation holds it shared; the move holds it alone, so that no
    // record goes to memory after the records were read out of it.
    mutable std::shared_mutex m_switch;
    std::shared_ptr<DatabaseManager> m_memory;
    std::shared_ptr<DatabaseManaging> m_current;
    std::mutex m_attempt;
    std::atomic<bool> m_onFile = false;
    std::atomic<bool> m_gaveUp = false;
    StopSignal m_stop;
    std::thread m_retrying;
};

} // namespace kastorel
