// In-memory stand-ins for the settings and secret stores, for tests that
// need settings but not their files. They count calls so tests can check
// that reads never write.
#pragma once

#include "Settings/KeyValueStore.h"

#include <map>
#include <mutex>

namespace kastorel::testing {

// Values live in a map behind one mutex. Every read, write and remove is counted, and a remove
// counts as a write even when the key was absent.
class MemoryKeyValueStore final : public KeyValueStore {
public:
    // Returns a copy of the stored JSON, or nullopt for an unknown key. A miss still counts as a
    // read.
    std::optional<nlohmann::json> read(const std::string& key) override
    {
        std::lock_guard lock(m_mutex);
        ++m_reads;
        auto found = m_values.find(key);
        if (found == m_values.end())
            return std::nullopt;
        return found->second;
    }

    void write(const std::string& key, nlohmann::json value) override
    {
        std::lock_guard lock(m_mutex);
        ++m_writes;
        m_values[key] = std::move(value);
    }

    void remove(const std::string& key) override
    {
        std::lock_guard lock(m_mutex);
        ++m_writes;
        m_values.erase(key);
    }

    // A copy taken under the lock, so a test can inspect it while other threads go on writing.
    std::map<std::string, nlohmann::json> values() const
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    int writes() const
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }
    int reads() const
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

private:
    // Mutable so that the const accessors can lock it.
    mutable std::mutex m_mutex;
    std::map<std::string, nlohmann::json> m_values;
    int m_reads = 0;
    int m_writes = 0;
};

// Same one-lock-per-call pattern as the key-value store, but this store keeps no counts.
class MemorySecretStore final : public SecretStore {
public:
    std::optional<std::string> read(const std::string& key) override
    {
        std::lock_guard lock(m_mutex);
        auto found = m_secrets.find(key);
        if (found == m_secrets.end())
            return std::nullopt;
        return found->second;
    }

    // An empty optional deletes the key, so writing nullopt and then reading gives nullopt.
    void write(const std::string& key, const std::optional<std::string>& secret) override
    {
        std::lock_guard lock(m_mutex);
        if (secret)
            m_secrets[key] = *secret;
        else
            m_secrets.erase(key);
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_secrets;
};

} // namespace kastorel::testing
