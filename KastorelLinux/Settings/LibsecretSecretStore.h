// Secrets in the user's keyring (the Secret Service on the session bus),
// never in the settings file. Each secret is one keyring item under the
// application identifier, told apart by the settings key it belongs to.
//
// Without a reachable keyring a write does nothing and a read gives no
// value. No call waits longer than a bounded time, so a keyring that hangs
// (or an unlock prompt nobody answers) cannot hold the caller forever.
#pragma once

#include "Settings/KeyValueStore.h"

#include <string>
#include <string_view>

namespace kastorel {

class LibsecretSecretStore final : public SecretStore {
public:
    explicit LibsecretSecretStore(std::string_view applicationIdentifier);

    std::optional<std::string> read(const std::string& key) override;
    // No value removes the item.
    void write(const std::string& key, const std::optional<std::string>& secret) override;

private:
    const std::string m_identifier;
};

} // namespace kastorel
