// The file-system calls behind the image tree: folders and files that only
// the user can read, files created without replacing anything, and a file
// written under a temporary name that becomes visible under its own name
// only once it is whole. Defined once per platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace kastorel {

// Creates the folder and every missing parent, each readable only by the
// user; folders that already exist are left as they are. True when the
// folder exists afterwards.
bool createPrivateFolders(const std::filesystem::path& folder);

// A file being written under a temporary name. While an instance holds it,
// no other instance can adopt it (see adoptAbandoned); when its process
// dies, the hold ends with it. Destroying an instance that still holds its
// file removes the file.
class PendingFile {
public:
    enum class Creation { created, nameTaken, failed };

    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates `path` readable and writable by the user only, failing with
    // nameTaken when anything of that name exists, and holds it.
    Creation create(const std::filesystem::path& path);
    // Makes `path` another name of the existing file `source` (a hard link)
    // and holds it as create() holds a new file: nameTaken when anything of
    // that name exists; failed when no such name can be made (the file
    // system has no links, the source is gone, is no plain file, or has as
    // many names as it may have).
    Creation createLink(const std::filesystem::path& source, const std::filesystem::path& path);
    // True when the file held through createLink() holds exactly these bytes.
    bool holds(std::span<const std::uint8_t> bytes) const;
    // Writes all the bytes at the end of the file; false when any of them
    // could not be written.
    bool write(std::span<const std::uint8_t> bytes);
    // Moves the file to `target`, which the caller knows to be free, and lets
    // go of it. False when the file could not be moved or finished; it is
    // then removed, under either name.
    bool publish(const std::filesystem::path& target);
    // Removes the file and lets go of it.
    void discard();
    // Empties the file and moves it to `marker`, which the caller knows to
    // be free, still holding it: a name can be kept taken by it while no
    // bytes stand under that name. False when it cannot be moved; it is
    // then removed and let go of.
    bool setAside(const std::filesystem::path& marker);
    // Lets go of the file, leaving it where it is.
    void keep();
    // Takes hold of an existing pending file whose writer is gone (its
    // process ended before it published or discarded the file), to publish
    // or discard it. False, holding nothing, when a live instance holds it
    // or it is gone.
    bool adoptAbandoned(const std::filesystem::path& path);
    bool holdsFile() const { return m_handle != noHandle; }

private:
    static constexpr std::intptr_t noHandle = -1;
    std::intptr_t m_handle = noHandle;
    std::filesystem::path m_path;
};

} // namespace kastorel
