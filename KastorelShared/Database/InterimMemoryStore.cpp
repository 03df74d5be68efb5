// Keeping the records in memory until the file store opens, and moving
// them there when it does.
#include "Database/InterimMemoryStore.h"

#include "Database/PassingOpenFailure.h"

#include <algorithm>

namespace kastorel {

InterimMemoryStore::InterimMemoryStore(
    FileStoreOpener openFileStore, std::optional<RetryDelays> retries, MoveObserver onMoved)
    : m_openFileStore(std::move(openFileStore))
    , m_onMoved(std::move(onMoved))
    , m_memory(std::make_shared<DatabaseManager>(std::nullopt))
    , m_current(m_memory)
{
    if (retries)
        m_retrying = std::thread([this, delays = *retries] { retryUntilOnFile(delays); });
}

InterimMemoryStore::~InterimMemoryStore()
{
    m_stop.request();
    // A try in progress ends within the file store's own wait for a lock.
    if (m_retrying.joinable())
        m_retrying.join();
}

void InterimMemoryStore::retryUntilOnFile(RetryDelays delays)
{
    std::chrono::seconds delay = delays.first;
    while (!m_stop.sleepFor(delay)) {
        if (tryFileStore() || m_gaveUp)
            return;
        delay = std::min(delay * 2, delays.longest);
    }
}

bool InterimMemoryStore::tryFileStore()
{
    std::lock_guard attempt(m_attempt);
    if (m_onFile || m_gaveUp)
        return m_onFile;
    std::shared_ptr<DatabaseManager> file;
    try {
        file = m_openFileStore();
    } catch (const std::exception& error) {
        // A file refused for what it is would be refused again: it is not
        // opened, nor otherwise touched, any more.
        if (!isPassingOpenFailure(error))
            m_gaveUp = true;
        return false;
    }
    const std::optional<std::size_t> moved = moveInto(file);
    if (!moved)
        return false;
    if (m_onMoved)
        m_onMoved(*moved);
    return true;
}

// The records go in one write, so that they are in the file all together
// or not at all; until the switch every operation waits.
std::optional<std::size_t> InterimMemoryStore::moveInto(const std::shared_ptr<DatabaseManager>& file)
{
    std::unique_lock exclusive(m_switch);
    std::vector<Capture> records;
    try {
        records = m_memory->fetchRecent(-1);
        // In the order they were stored: by their ids in memory.
        std::ranges::sort(records, {}, [](const Capture& record) { return record.id; });
        for (Capture& record : records)
            record.id.reset();
        file->insertAll(records);
    } catch (const std::exception&) {
        // The disk filled up again, say: the records stay in memory, and
        // the file is tried again later.
        return std::nullopt;
    }
    m_current = file;
    m_memory.reset();
    m_onFile = true;
    return records.size();
}

void InterimMemoryStore::insert(Capture& capture)
{
    std::shared_lock shared(m_switch);
    m_current->insert(capture);
}

std::vector<Capture> InterimMemoryStore::search(std::string_view query)
{
    std::shared_lock shared(m_switch);
    return m_current->search(query);
}

std::vector<Capture> InterimMemoryStore::fetchRecent(std::int64_t limit)
{
    std::shared_lock shared(m_switch);
    return m_current->fetchRecent(limit);
}

std::vector<std::string> InterimMemoryStore::deleteOlderThan(double seconds)
{
    std::shared_lock shared(m_switch);
    return m_current->deleteOlderThan(seconds);
}

std::int64_t InterimMemoryStore::totalDiskSize(const std::filesystem::path& directory)
{
    std::shared_lock shared(m_switch);
    return m_current->totalDiskSize(directory);
}

std::set<std::string> InterimMemoryStore::fetchImagePaths()
{
    std::shared_lock shared(m_switch);
    return m_current->fetchImagePaths();
}

} // namespace kastorel
