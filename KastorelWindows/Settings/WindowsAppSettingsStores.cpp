// Where the settings live on Windows: the user's registry hive, and the one
// secret in the Credential Manager.
#include "Settings/AppSettings.h"

#include "Settings/CredentialSecretStore.h"
#include "Settings/RegistrySettingsStore.h"

namespace kastorel {

namespace {

std::shared_ptr<KeyValueStore> settingsStoreNamed(std::string_view suiteName)
{
    if (auto store = RegistrySettingsStore::open(suiteName))
        return store;
    return RegistrySettingsStore::defaultStore();
}

} // namespace

AppSettings::AppSettings(std::string_view suiteName)
    : AppSettings(settingsStoreNamed(suiteName), std::make_shared<CredentialSecretStore>(kApplicationIdentifier))
{
}

} // namespace kastorel
