/*
 * Points HOME and XDG_CONFIG_HOME into a temporary root for the object's lifetime. On destruction
 * each goes back to its saved value, or is removed if it was unset before.
 */
#include "support/PrivateUserFolders.h"

#include <cstdlib>

namespace kastorel::testing {

namespace {

std::optional<std::string> variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

// The old values are read in the member initialisers, before the constructor body overwrites them.
PrivateUserFolders::PrivateUserFolders()
    : m_home(variable("HOME"))
    , m_config(variable("XDG_CONFIG_HOME"))
{
    // Only the home folder is created here; nothing is made for XDG_CONFIG_HOME.
    std::filesystem::create_directory(m_root / "home");
    setenv("HOME", (m_root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", configFolder().c_str(), 1);
}

PrivateUserFolders::~PrivateUserFolders()
{
    restore("HOME", m_home);
    restore("XDG_CONFIG_HOME", m_config);
}

} // namespace kastorel::testing
