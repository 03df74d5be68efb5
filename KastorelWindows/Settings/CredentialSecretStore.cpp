// Generic credentials through CredReadW, CredWriteW and CredDeleteW.
#include "Settings/CredentialSecretStore.h"

#include "Capture/WindowsHandle.h"
#include "Platform/WindowsText.h"

#include <wincred.h>

#include <memory>

namespace kastorel {

namespace {

// CredReadW allocates the credential it returns, so this deleter frees it with CredFree on every
// path out of read().
struct FreeCredential {
    void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};

} // namespace

CredentialSecretStore::CredentialSecretStore(std::string_view applicationIdentifier)
    : m_identifier(applicationIdentifier)
{
}

std::wstring CredentialSecretStore::targetName(const std::string& key) const
{
    // For example, identifier "kastorel" and key "token" give the credential name
    // "kastorel/token", widened for the wide calls.
    return widenUtf8(m_identifier + "/" + key);
}

std::optional<std::string> CredentialSecretStore::read(const std::string& key)
{
    const std::wstring target = targetName(key);
    CREDENTIALW* found = nullptr;
    // Only generic credentials match. Any failure, including no credential of that name, reads as
    // no value.
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found))
        return std::nullopt;
    const std::unique_ptr<CREDENTIALW, FreeCredential> credential(found);
    const auto* bytes = reinterpret_cast<const char*>(credential->CredentialBlob);
    // A credential whose blob is null reads as an empty secret, not as an absent one.
    if (!bytes)
        return std::string();
    return std::string(bytes, credential->CredentialBlobSize);
}

void CredentialSecretStore::write(const std::string& key, const std::optional<std::string>& secret)
{
    std::wstring target = targetName(key);
    // No secret, a secret longer than the blob limit, or a failed CredWriteW all fall through to
    // the deletion below.
    if (secret && secret->size() <= CRED_MAX_CREDENTIAL_BLOB_SIZE) {
        std::wstring userName = widenUtf8(key);
        CREDENTIALW credential {};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = target.data();
        credential.UserName = userName.data();
        credential.CredentialBlobSize = static_cast<DWORD>(secret->size());
        // The call only reads the blob.
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret->data()));
        // Kept across logons, for this user on this machine.
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        if (CredWriteW(&credential, 0))
            return;
    }
    // The result is not checked; when no credential of that name exists there is nothing to
    // delete.
    CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0);
}

} // namespace kastorel
