// Where the settings live on Linux: a JSON file in the user's config folder,
// and the one secret in the user's keyring.
#include "Platform/SettingsStores.h"

#include "Settings/JsonSettingsStore.h"
#include "Settings/LibsecretSecretStore.h"

namespace kastorel {

std::shared_ptr<KeyValueStore> openSettingsStore(std::string_view suiteName)
{
    if (auto store = JsonSettingsStore::open(suiteName))
        return store;
    return JsonSettingsStore::defaultStore();
}

std::shared_ptr<SecretStore> openSecretStore(std::string_view applicationIdentifier)
{
    return std::make_shared<LibsecretSecretStore>(applicationIdentifier);
}

} // namespace kastorel
