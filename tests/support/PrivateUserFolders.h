// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for the life
// of the object, so that nothing a test writes reaches the user's own
// folders. The earlier values come back afterwards.
#pragma once

#include "support/TemporaryDirectory.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kastorel::testing {

class PrivateUserFolders {
public:
    PrivateUserFolders();
    ~PrivateUserFolders();
    PrivateUserFolders(const PrivateUserFolders&) = delete;
    PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;

    const std::filesystem::path& root() const { return m_root.path(); }
    // Not made yet: whoever writes there first makes it.
    std::filesystem::path configFolder() const { return m_root / "config"; }

private:
    TemporaryDirectory m_root;
    std::optional<std::string> m_home;
    std::optional<std::string> m_config;
};

} // namespace kastorel::testing
