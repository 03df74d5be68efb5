// Reading, reloading and atomically replacing the settings file.
#include "Settings/JsonSettingsStore.h"

#include "Platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kastorel {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileSuffix = ".json";
constexpr std::string_view kUnusableSuffix = ".corrupt";
constexpr std::string_view kTemporarySuffix = ".XXXXXX";
// File systems stamp modification times from a coarse clock (a jiffy on
// most, whole seconds or two on some): within this many seconds of the last
// change, a further change of the same size may carry the same timestamp.
constexpr time_t kTimestampTickSeconds = 2;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    explicit operator bool() const { return m_fd >= 0; }
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool isPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    // The longest names made from it, "<name>.json.corrupt" and the hidden
    // temporary ".<name>.json.XXXXXX" of the atomic replacement, must still
    // be names the folder takes.
    return name.size() + kFileSuffix.size() + std::max(kUnusableSuffix.size(), kTemporarySuffix.size() + 1) <= NAME_MAX;
}

std::optional<fs::path> userConfigFolder()
{
    // Relative values are to be ignored: they would depend on where the
    // program happened to be started.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return fs::path(config).lexically_normal();
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return (fs::path(home) / ".config").lexically_normal();
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && found->pw_dir[0] == '/')
        return (fs::path(found->pw_dir) / ".config").lexically_normal();
    return std::nullopt;
}

std::string executableName()
{
    std::error_code error;
    std::string name = fs::read_symlink("/proc/self/exe", error).filename().string();
    // The kernel marks a binary replaced while it runs.
    constexpr std::string_view deleted = " (deleted)";
    if (name.size() > deleted.size() && name.ends_with(deleted))
        name.resize(name.size() - deleted.size());
    return error || name.empty() ? std::string("kastorel") : name;
}

// Creates the missing folders of the path, private to the user.
bool makeFolders(const fs::path& folder)
{
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

std::optional<std::string> readAll(int fd)
{
    std::string bytes;
    char chunk[16384];
    for (;;) {
        ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count == 0)
            return bytes;
        if (count < 0 && errno != EINTR)
            return std::nullopt;
        if (count > 0)
            bytes.append(chunk, static_cast<std::size_t>(count));
    }
}

bool isBlank(std::string_view bytes)
{
    return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

bool JsonSettingsStore::FileIdentity::operator==(const FileIdentity& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

JsonSettingsStore::FileIdentity JsonSettingsStore::FileIdentity::of(const struct stat& status)
{
    return { status.st_dev, status.st_ino, status.st_size, status.st_mtim };
}

bool JsonSettingsStore::FileIdentity::isRecent() const
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - modified.tv_sec <= kTimestampTickSeconds;
}

JsonSettingsStore::JsonSettingsStore(PrivateTag, fs::path file)
    : m_file(std::move(file))
{
}

std::shared_ptr<JsonSettingsStore> JsonSettingsStore::open(std::string_view name)
{
    if (!isPlainFileName(name))
        return nullptr;
    auto folder = userConfigFolder();
    if (!folder)
        return nullptr;
    return shared(*folder / (std::string(name) + std::string(kFileSuffix)));
}

std::shared_ptr<JsonSettingsStore> JsonSettingsStore::defaultStore()
{
    if (auto store = open(executableName()))
        return store;
    if (auto store = open("kastorel"))
        return store;
    return std::make_shared<JsonSettingsStore>(PrivateTag {}, fs::path {});
}

std::shared_ptr<JsonSettingsStore> JsonSettingsStore::shared(fs::path file)
{
    // Two objects over one file would each rewrite it from their own copy
    // and lose the other's writes.
    static std::mutex mutex;
    static std::map<fs::path, std::weak_ptr<JsonSettingsStore>> stores;
    std::lock_guard lock(mutex);
    std::erase_if(stores, [](const auto& entry) { return entry.second.expired(); });
    // The last holder may let go on another thread at any moment, even
    // after the sweep above: only a reference taken here counts.
    auto& entry = stores[file];
    if (auto existing = entry.lock())
        return existing;
    auto store = std::make_shared<JsonSettingsStore>(PrivateTag {}, std::move(file));
    entry = store;
    return store;
}

std::optional<json> JsonSettingsStore::read(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    reloadIfChanged();
    auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return *found;
}

void JsonSettingsStore::write(const std::string& key, json value)
{
    std::lock_guard lock(m_mutex);
    reloadIfChanged();
    m_values[key] = std::move(value);
    save();
}

void JsonSettingsStore::remove(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    reloadIfChanged();
    if (m_values.erase(key) > 0)
        save();
}

void JsonSettingsStore::reloadIfChanged()
{
    if (m_file.empty())
        return;
    if (!m_seen || m_recentlyChanged || m_lookFailed) {
        load();
        return;
    }
    struct stat status {};
    std::optional<FileIdentity> identity;
    if (::stat(m_file.c_str(), &status) == 0)
        identity = FileIdentity::of(status);
    else if (errno != ENOENT)
        return;
    if (identity != *m_seen)
        load();
}

void JsonSettingsStore::load()
{
    std::optional<FileIdentity> identity;
    // Nothing for a file that is no settings file at all (a folder, say).
    std::optional<std::string> bytes;
    FileDescriptor fd(::open(m_file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    // A file that is there but cannot be read now (no descriptor free, say)
    // tells nothing about the settings: keep what we know and look again at
    // the next call, rather than read it as empty and later move it aside.
    m_lookFailed = false;
    if (!fd && errno == ENOENT) {
        bytes = std::string();
    } else if (!fd || ::fstat(fd.get(), &status) != 0) {
        m_lookFailed = true;
        return;
    } else {
        // Stat before reading: a change made while we read then shows at the
        // next look instead of hiding behind the identity we keep.
        identity = FileIdentity::of(status);
        if (S_ISREG(status.st_mode) && !(bytes = readAll(fd.get()))) {
            m_lookFailed = true;
            return;
        }
    }
    m_recentlyChanged = identity && identity->isRecent();

    // Same bytes as last time: keep the values, which may hold a write that
    // could not be saved.
    if (m_seen && bytes && *bytes == m_seenBytes) {
        m_seen = identity;
        return;
    }
    m_seen = identity;
    m_seenBytes = bytes.value_or(std::string());
    m_values = json::object();
    m_fileUnusable = false;
    if (!bytes) {
        m_fileUnusable = true;
        return;
    }
    if (isBlank(*bytes))
        return;
    json parsed = json::parse(*bytes, nullptr, false);
    if (parsed.is_object())
        m_values = std::move(parsed);
    else
        m_fileUnusable = true;
}

void JsonSettingsStore::save()
{
    // Never replace what the user wrote and we could not read; keep the
    // values in memory rather than lose the file.
    if (m_file.empty() || m_lookFailed)
        return;
    if (m_fileUnusable && !moveUnusableFileAside())
        return;
    if (!makeFolders(m_file.parent_path()))
        return;

    // Texts that are not UTF-8 (a file name, say) are written with U+FFFD in
    // their place, so the file always parses again.
    std::string bytes = m_values.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    if (!replaceFileAtomically(m_file, bytes))
        return;
    // The next look reads the file again (it has just changed), and finding
    // these bytes keeps the values as they are.
    m_seenBytes = std::move(bytes);
    m_recentlyChanged = true;
}

bool JsonSettingsStore::moveUnusableFileAside()
{
    fs::path aside = m_file;
    aside += std::string(kUnusableSuffix);
    if (::rename(m_file.c_str(), aside.c_str()) != 0 && errno != ENOENT)
        return false;
    m_fileUnusable = false;
    return true;
}

} // namespace kastorel
