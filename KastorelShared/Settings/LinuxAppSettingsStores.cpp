// Where the settings live on Linux: a JSON file in the user's config folder,
// and the one secret in the user's keyring.
#include "Settings/AppSettings.h"

#include "Settings/JsonSettingsStore.h"
#include "Settings/LibsecretSecretStore.h"

namespace kastorel {

namespace {

std::shared_ptr<KeyValueStore> settingsStoreNamed(std::string_view suiteName)
{
    if (auto store = JsonSettingsStore::open(suiteName))
        return store;
    return JsonSettingsStore::defaultStore();
}

} // namespace

AppSettings::AppSettings(std::string_view suiteName)
    : AppSettings(settingsStoreNamed(suiteName), std::make_shared<LibsecretSecretStore>(kApplicationIdentifier))
{
}

} // namespace kastorel
