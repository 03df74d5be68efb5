// Secrets in the user's Windows Credential Manager, never in the registry.
// Each secret is one generic credential named "<identifier>/<settings key>",
// kept for this user on this machine; its bytes are the secret's UTF-8.
#pragma once

#include "Settings/KeyValueStore.h"

#include <string>
#include <string_view>

namespace kastorel {

class CredentialSecretStore final : public SecretStore {
public:
    explicit CredentialSecretStore(std::string_view applicationIdentifier);

    // Nothing when no credential of that name exists or it cannot be read.
    std::optional<std::string> read(const std::string& key) override;
    // No value deletes the credential. A secret the Credential Manager
    // refuses (longer than a credential may hold) deletes the earlier one
    // too, so that a later read never gives back a key the user replaced.
    void write(const std::string& key, const std::optional<std::string>& secret) override;

    // The credential's name for a settings key.
    std::wstring targetName(const std::string& key) const;

private:
    const std::string m_identifier;
};

} // namespace kastorel
