// Where the settings live on Windows: the user's registry hive, and the one
// secret in the Credential Manager.
#include "Platform/SettingsStores.h"

#include "Settings/CredentialSecretStore.h"
#include "Settings/RegistrySettingsStore.h"

namespace kastorel {

std::shared_ptr<KeyValueStore> openSettingsStore(std::string_view suiteName)
{
    if (auto store = RegistrySettingsStore::open(suiteName))
        return store;
    return RegistrySettingsStore::defaultStore();
}

std::shared_ptr<SecretStore> openSecretStore(std::string_view applicationIdentifier)
{
    return std::make_shared<CredentialSecretStore>(applicationIdentifier);
}

} // namespace kastorel
