// Reading, reloading and atomically replacing the settings file.
#include "Settings/JsonSettingsStore.h"

#include "Platform/AtomicFile.h"
#include "Platform/ProcessExecutable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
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
// Each bad file is kept under a name of its own: ".corrupt", then
// ".corrupt-2" and on. Past the last of them the file stays where it is and
// the settings are not saved, rather than one of the copies being lost.
constexpr int kMaxUnusableCopies = 999;
constexpr std::string_view kLongestUnusableSuffix = ".corrupt-999";
constexpr std::string_view kTemporarySuffix = ".XXXXXX";
// File systems stamp modification times from a coarse clock (a jiffy on
// most, whole seconds or two on some): within this many seconds of the last
// change, a further change of the same size may carry the same timestamp.
constexpr time_t kTimestampTickSeconds = 2;
// Settings are flat: the deepest value the program writes is a list in the
// top object. A file nested far deeper is no settings file, and walking it
// (to copy a value or to write the file back) takes a stack frame a level.
constexpr std::size_t kMaxNesting = 64;
// As many links as the kernel itself follows in one path.
constexpr int kMaxLinkHops = 40;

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
    // The longest names made from it, "<name>.json.corrupt-999" and the
    // hidden temporary ".<name>.json.XXXXXX" of the atomic replacement, must
    // still be names the folder takes.
    return name.size() + kFileSuffix.size() + std::max(kLongestUnusableSuffix.size(), kTemporarySuffix.size() + 1)
        <= NAME_MAX;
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
    const auto path = executableOfProcess(getpid());
    std::string name = path ? fs::path(*path).filename().string() : std::string();
    return name.empty() ? std::string("kastorel") : name;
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

// Follows the text as JSON without building it, and stops at the first
// object or list nested past the limit. The parser keeps its own stack of
// open levels, so this never recurses however deep the text goes.
class NestingLimit final : public nlohmann::json_sax<json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++m_depth <= kMaxNesting; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return ++m_depth <= kMaxNesting; }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool leave()
    {
        --m_depth;
        return true;
    }

    std::size_t m_depth = 0;
};

// The settings object in the bytes, or nothing when they hold no JSON
// object or one nested too deep.
std::optional<json> parseSettings(const std::string& bytes)
{
    NestingLimit limit;
    if (!json::sax_parse(bytes, &limit))
        return std::nullopt;
    json parsed = json::parse(bytes, nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    return parsed;
}

// The file a write replaces: the settings path itself or, when that is a
// symbolic link, the file at the end of its links, so that a settings file
// kept elsewhere and linked in stays the one that is read; a dangling link
// names the file to create. Nothing when the links cannot be followed (a
// loop, a link that cannot be read) or they end at something other than a
// regular file: a FIFO, a device or a folder there was put there on purpose;
// it holds no settings to keep and is not the store's to replace.
std::optional<fs::path> replaceableFile(const fs::path& file)
{
    fs::path current = file;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0)
            return errno == ENOENT ? std::optional(current) : std::nullopt;
        if (S_ISREG(status.st_mode))
            return current;
        if (!S_ISLNK(status.st_mode))
            return std::nullopt;
        std::error_code error;
        const fs::path target = fs::read_symlink(current, error);
        if (error || target.empty())
            return std::nullopt;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return std::nullopt;
}

// Renames the file to "<file>.corrupt", or the first ".corrupt-<n>" that no
// file has; never over an existing file. True also when the file is gone.
bool moveAsideUnderFreeName(const fs::path& file)
{
    for (int copy = 1; copy <= kMaxUnusableCopies; ++copy) {
        fs::path aside = file;
        aside += std::string(kUnusableSuffix) + (copy == 1 ? std::string() : "-" + std::to_string(copy));
        int result = ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL) {
            // A file system without the no-replace rename: a new link fails
            // just as surely on a taken name.
            result = ::link(file.c_str(), aside.c_str());
            if (result == 0)
                ::unlink(file.c_str());
        }
        if (result == 0 || errno == ENOENT)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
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
    struct stat status {};
    // A file that is there but cannot be read now (no descriptor free, say)
    // tells nothing about the settings: keep what we know and look again at
    // the next call, rather than read it as empty and later move it aside.
    m_lookFailed = false;
    if (::stat(m_file.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            m_lookFailed = true;
            return;
        }
        bytes = std::string();
    } else if (!S_ISREG(status.st_mode)) {
        // Only a regular file is opened: opening a FIFO waits for a writer,
        // and opening a device may act on it.
        identity = FileIdentity::of(status);
    } else {
        // Not blocking, should a FIFO take the file's place after the stat.
        FileDescriptor fd(::open(m_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd || ::fstat(fd.get(), &status) != 0) {
            m_lookFailed = true;
            return;
        }
        // Stat before reading: a change made while we read then shows at the
        // next look instead of hiding behind the identity we keep.
        identity = FileIdentity::of(status);
        if (S_ISREG(status.st_mode) && !(bytes = readAll(fd.get()))) {
            m_lookFailed = true;
            return;
        }
    }
    m_recentlyChanged = identity && identity->isRecent();

    // Same bytes as last time, or again no regular file: keep the values,
    // which may hold a write that could not be saved.
    if (m_seen && bytes == m_seenBytes) {
        m_seen = identity;
        return;
    }
    m_seen = identity;
    m_seenBytes = bytes;
    m_values = json::object();
    m_fileUnusable = false;
    if (!bytes) {
        m_fileUnusable = true;
        return;
    }
    if (isBlank(*bytes))
        return;
    if (auto parsed = parseSettings(*bytes))
        m_values = std::move(*parsed);
    else
        m_fileUnusable = true;
}

void JsonSettingsStore::save()
{
    // Never replace what the user wrote and we could not read; keep the
    // values in memory rather than lose the file.
    if (m_file.empty() || m_lookFailed)
        return;
    const auto target = replaceableFile(m_file);
    if (!target)
        return;
    if (m_fileUnusable && !moveUnusableFileAside(*target))
        return;
    if (!makeFolders(m_file.parent_path()))
        return;

    // Texts that are not UTF-8 (a file name, say) are written with U+FFFD in
    // their place, so the file always parses again.
    std::string bytes = m_values.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    if (!replaceFileAtomically(*target, bytes))
        return;
    // The next look reads the file again (it has just changed), and finding
    // these bytes keeps the values as they are.
    m_seenBytes = std::move(bytes);
    m_recentlyChanged = true;
}

bool JsonSettingsStore::moveUnusableFileAside(const fs::path& file)
{
    if (!moveAsideUnderFreeName(file))
        return false;
    m_fileUnusable = false;
    return true;
}

} // namespace kastorel
