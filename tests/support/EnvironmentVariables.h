// Sets and removes variables of this process's environment for the tests:
// the C library has no call for either that every platform has.
#pragma once

#include <string>

namespace kastorel::testing {

void setEnvironmentVariable(const std::string& name, const std::string& value);
void unsetEnvironmentVariable(const std::string& name);

} // namespace kastorel::testing
