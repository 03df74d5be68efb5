// The per-user settings store on Linux: one JSON object per store name, kept
// in "<name>.json" in the user's config folder.
//
// The file is the only place some settings can be made (the exclusion list,
// the enabled displays), so it is meant to be edited by hand while the
// program runs: every read checks cheaply whether the file changed on disk
// and reloads it when it did. Every write replaces the whole file atomically,
// so a crash never leaves half a file behind. A file that is not a JSON
// object (or one nested far deeper than settings go) reads as empty and is
// moved aside before the next write replaces it, to "<name>.json.corrupt",
// or ".corrupt-2" and on when earlier copies are kept there. When the path
// is a symbolic link, the file it leads to is read and replaced, and the
// link stays. Anything there that is not a regular file (a FIFO, a device,
// a folder) is neither opened nor replaced: the store reads as empty and
// keeps its writes in memory.
//
// One object serves every holder of the same file in the process, so the
// menu and the capture loop see each other's writes at once.
#pragma once

#include "Settings/KeyValueStore.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace kastorel {

class JsonSettingsStore final : public KeyValueStore {
    struct PrivateTag { };

public:
    // The user's store of that name, or nothing when the name is not a plain
    // file name (empty, ".", "..", a "/" or NUL in it, too long) or there is
    // no config folder to keep it in.
    static std::shared_ptr<JsonSettingsStore> open(std::string_view name);
    // The process's own store, named after its executable's file name
    // ("kastorel.json" for the program). Never fails: without a config
    // folder it keeps the values in memory only.
    static std::shared_ptr<JsonSettingsStore> defaultStore();

    // The store's file; empty for a store kept in memory only.
    const std::filesystem::path& file() const { return m_file; }

    std::optional<nlohmann::json> read(const std::string& key) override;
    void write(const std::string& key, nlohmann::json value) override;
    void remove(const std::string& key) override;

    JsonSettingsStore(PrivateTag, std::filesystem::path file);

private:
    // What a stat of the file tells apart cheaply: a replaced file has
    // another inode, an edited one another size or modification time.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified {};

        static FileIdentity of(const struct stat& status);
        bool operator==(const FileIdentity& other) const;
        // Changed so lately that a further change within the same tick of
        // the file system's clock could carry the same timestamp and size.
        bool isRecent() const;
    };

    static std::shared_ptr<JsonSettingsStore> shared(std::filesystem::path file);

    void reloadIfChanged();
    void load();
    void save();
    bool moveUnusableFileAside(const std::filesystem::path& file);

    const std::filesystem::path m_file;

    std::mutex m_mutex;
    nlohmann::json m_values = nlohmann::json::object();
    // What the values were last read from or written to: nothing until the
    // first look at the disk, then the file's identity (or none when absent).
    std::optional<std::optional<FileIdentity>> m_seen;
    // The bytes of that look; nothing when it found no regular file.
    std::optional<std::string> m_seenBytes;
    // The file changed too recently for its timestamps to show a further
    // change within the same tick of the file system's clock: compare bytes.
    bool m_recentlyChanged = false;
    // The file on disk is not a settings object: keep it before replacing it.
    bool m_fileUnusable = false;
    // The last look found the file but could not read it: the values are
    // what was known before, and the file is not replaced until a look
    // succeeds.
    bool m_lookFailed = false;
};

} // namespace kastorel
