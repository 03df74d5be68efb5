// The per-user key-value store that holds the settings: the narrow seam
// between AppSettings and the place the values live. Values keep their kind
// (integer, truth value, text, list, ...) as JSON values do.
//
// Implementations serve concurrent calls from several threads, and a value
// written is what every later read in the process sees.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace kastorel {

class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    // The stored value with its kind, or nothing when the key is absent.
    virtual std::optional<nlohmann::json> read(const std::string& key) = 0;
    // Stores the value in place of any earlier one.
    virtual void write(const std::string& key, nlohmann::json value) = 0;
    // Removes the key; an absent key stays absent.
    virtual void remove(const std::string& key) = 0;
};

// Where secrets live: never in the settings file. Reads give nothing and
// writes do nothing when no keeper of secrets is reachable.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    virtual std::optional<std::string> read(const std::string& key) = 0;
    // Nothing removes the secret.
    virtual void write(const std::string& key, const std::optional<std::string>& secret) = 0;
};

} // namespace kastorel
