// Keyring items over libsecret. Every call runs libsecret's asynchronous
// form on a private main context, the way its blocking calls do, but with a
// limit after which the call is cancelled.
#include "Settings/LibsecretSecretStore.h"

#include <libsecret/secret.h>

#include <memory>

namespace kastorel {

namespace {

// Long enough to answer an unlock prompt, short enough that a keyring that
// hangs does not hold the caller for good.
constexpr guint kCallLimitMilliseconds = 30'000;

constexpr const char* kKeyAttribute = "key";
constexpr const char* kSecretContentType = "text/plain";

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, SecretValueUnref>;

// The schema names the application; its one attribute names the setting.
SecretSchema schemaFor(const std::string& identifier)
{
    SecretSchema schema {};
    schema.name = identifier.c_str();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = { kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING };
    return schema;
}

// Borrows the key's text: the table must not outlive it.
Attributes attributesFor(const std::string& key)
{
    Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kKeyAttribute), const_cast<char*>(key.c_str()));
    return attributes;
}

// One asynchronous call driven to its end on the calling thread. Make it,
// start the call with its cancellable and callback, then wait.
class BoundedCall {
public:
    BoundedCall()
        : m_context(g_main_context_new())
        , m_cancellable(g_cancellable_new())
    {
        g_main_context_push_thread_default(m_context);
    }

    ~BoundedCall()
    {
        if (m_result)
            g_object_unref(m_result);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
        g_object_unref(m_cancellable);
    }

    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;

    GCancellable* cancellable() const { return m_cancellable; }

    static void finished(GObject*, GAsyncResult* result, gpointer self)
    {
        static_cast<BoundedCall*>(self)->m_result = G_ASYNC_RESULT(g_object_ref(result));
    }

    // The call's result, which its finish function takes. A cancelled call
    // still ends through its callback, with a cancellation error.
    GAsyncResult* wait()
    {
        GSource* limit = g_timeout_source_new(kCallLimitMilliseconds);
        g_source_set_callback(
            limit,
            [](gpointer cancellable) -> gboolean {
                g_cancellable_cancel(G_CANCELLABLE(cancellable));
                return G_SOURCE_REMOVE;
            },
            m_cancellable, nullptr);
        g_source_attach(limit, m_context);
        while (!m_result)
            g_main_context_iteration(m_context, TRUE);
        g_source_destroy(limit);
        g_source_unref(limit);
        return m_result;
    }

private:
    GMainContext* m_context;
    GCancellable* m_cancellable;
    GAsyncResult* m_result = nullptr;
};

// The error says only why the keyring could not be used; the caller has no
// use for it, and it must not reach a log next to a secret.
void discard(GError* error)
{
    if (error)
        g_error_free(error);
}

} // namespace

LibsecretSecretStore::LibsecretSecretStore(std::string_view applicationIdentifier)
    : m_identifier(applicationIdentifier)
{
}

std::optional<std::string> LibsecretSecretStore::read(const std::string& key)
{
    SecretSchema schema = schemaFor(m_identifier);
    Attributes attributes = attributesFor(key);
    BoundedCall call;
    secret_password_lookupv(&schema, attributes.get(), call.cancellable(), BoundedCall::finished, &call);
    GError* error = nullptr;
    Value value(secret_password_lookup_binary_finish(call.wait(), &error));
    discard(error);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return std::string(bytes ? bytes : "", bytes ? length : 0);
}

void LibsecretSecretStore::write(const std::string& key, const std::optional<std::string>& secret)
{
    SecretSchema schema = schemaFor(m_identifier);
    Attributes attributes = attributesFor(key);
    BoundedCall call;
    GError* error = nullptr;
    if (!secret) {
        secret_password_clearv(&schema, attributes.get(), call.cancellable(), BoundedCall::finished, &call);
        secret_password_clear_finish(call.wait(), &error);
        discard(error);
        return;
    }
    Value value(secret_value_new(secret->data(), static_cast<gssize>(secret->size()), kSecretContentType));
    std::string label = m_identifier + " " + key;
    secret_password_storev_binary(&schema, attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(),
        call.cancellable(), BoundedCall::finished, &call);
    secret_password_store_finish(call.wait(), &error);
    discard(error);
}

} // namespace kastorel
