// Telling files apart by what the file system knows them by rather than by
// name: two paths that lead to one file give the same identity, and a file
// put in place of another at the same path gives a different one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kastorel {

struct FileIdentity {
    // The device or volume the file lives on.
    std::uint64_t volume = 0;
    // The file's number on it (an inode, a file index).
    std::uint64_t file = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at `path` (a symbolic link is followed), or
// nothing when no file is there or it cannot be looked at. Never throws.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);

} // namespace kastorel
