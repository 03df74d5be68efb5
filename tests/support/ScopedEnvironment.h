// Sets or removes environment variables for one test and puts the earlier
// values back afterwards.
#pragma once

#include "support/EnvironmentVariables.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace kastorel::testing {

// Records a variable's value the first time it is changed, and restores every recorded variable in
// the destructor, in name order.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setEnvironmentVariable(name, *value);
            else
                unsetEnvironmentVariable(name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::string& name, const std::string& value)
    {
        save(name);
        setEnvironmentVariable(name, value);
    }
    void unset(const std::string& name)
    {
        save(name);
        unsetEnvironmentVariable(name);
    }

private:
    void save(const std::string& name)
    {
        // Only the first save of a name counts, so setting a variable twice still restores the
        // value from before the first set.
        if (m_saved.contains(name))
            return;
        const char* value = std::getenv(name.c_str());
        m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    // Maps each name to its value before this object touched it; nullopt means the variable was
    // unset and will be unset again.
    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace kastorel::testing
