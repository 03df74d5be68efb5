// A security descriptor whose access list names the current user alone and
// is protected from inheriting entries of the folder it is created in: the
// form a new file takes so that nobody else may open it.
#pragma once

#include "Capture/WindowsHandle.h"

#include <vector>

namespace kastorel {

class UserOnlySecurity {
public:
    UserOnlySecurity();
    UserOnlySecurity(const UserOnlySecurity&) = delete;
    UserOnlySecurity& operator=(const UserOnlySecurity&) = delete;

    // Nothing when the current user or the descriptor could not be made.
    SECURITY_ATTRIBUTES* attributes() { return m_valid ? &m_attributes : nullptr; }

private:
    std::vector<unsigned char> m_user;
    std::vector<unsigned char> m_acl;
    SECURITY_DESCRIPTOR m_descriptor {};
    SECURITY_ATTRIBUTES m_attributes {};
    bool m_valid = false;
};

} // namespace kastorel
