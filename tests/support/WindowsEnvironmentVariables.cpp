// The environment through the C runtime's _putenv_s, which getenv reads back
// (an empty value removes the variable).
#include "support/EnvironmentVariables.h"

#include <cstdlib>

namespace kastorel::testing {

void setEnvironmentVariable(const std::string& name, const std::string& value)
{
    _putenv_s(name.c_str(), value.c_str());
}

void unsetEnvironmentVariable(const std::string& name)
{
    _putenv_s(name.c_str(), "");
}

} // namespace kastorel::testing
