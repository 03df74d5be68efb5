// The current user's SID from the process token, one allowing entry for it,
// and a protected access list.
#include "Platform/UserOnlySecurity.h"

namespace kastorel {

namespace {

using Token = WindowsHandle<HANDLE, &CloseHandle>;

// The token's user information; its user SID lives inside it.
std::vector<unsigned char> currentUser()
{
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
        return {};
    const Token token(opened);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<unsigned char> user(size);
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
        return {};
    return user;
}

} // namespace

UserOnlySecurity::UserOnlySecurity()
    : m_user(currentUser())
{
    if (m_user.empty())
        return;
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(m_user.data())->User.Sid;
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    m_acl.resize(aclSize);
    auto* acl = reinterpret_cast<PACL>(m_acl.data());
    m_valid = InitializeAcl(acl, aclSize, ACL_REVISION) && AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid)
        && InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION)
        && SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE)
        && SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    m_attributes = { sizeof m_attributes, &m_descriptor, FALSE };
}

} // namespace kastorel
