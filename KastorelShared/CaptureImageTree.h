// The image tree below the storage folder ("captures/<year>/<month>/<day>/"):
// naming a new image without ever taking an existing file's name, writing
// it so that it appears under that name only whole and only once its record
// is stored, and removing the images of deleted records.
#pragma once

#include "Platform/ImageFiles.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kastorel {

class CaptureImageTree {
public:
    // An image on its way into the tree. Until publish() it lies in the
    // pending folder; dropping it unpublished removes it.
    struct Image {
        // Relative to the storage folder, with "/" between the parts.
        std::string relativePath;
        std::unique_ptr<PendingFile> file;
    };

    explicit CaptureImageTree(std::filesystem::path storageDir);

    // Names the image `stem`.jpg in the day folder ("captures/2026/03/05"),
    // or `stem`_2.jpg, `stem`_3.jpg ... when that name is taken, and writes
    // the bytes under the name's pending file. Without bytes (the encoder
    // failed) nothing is written, and the name is still one that no file has.
    // A failure to write leaves no file; the name is returned either way.
    Image save(const std::string& dayFolder, const std::string& stem,
        std::optional<std::span<const std::uint8_t>> bytes) const;
    // Moves the written image to its own name; nothing when there is none.
    void publish(Image& image) const;

    // Removes the files that these paths name inside the tree, and the day,
    // month and year folders that this leaves empty. Paths that are not
    // plain relative paths below "captures" are skipped, and so is any path
    // that passes through a symbolic link. Failures are left as they are.
    void removeImages(const std::vector<std::string>& relativePaths) const;
    // Removes the pending files that a process ended before finishing;
    // those of a running writer stay.
    void removeAbandonedPendingFiles() const;

    // The folders of a path that removeImages() may remove, or nothing when
    // the path is not one of the tree's image paths.
    static std::optional<std::vector<std::string>> imagePathParts(const std::string& relativePath);

private:
    std::filesystem::path pendingPathFor(const std::string& relativePath) const;

    const std::filesystem::path m_storageDir;
    const std::filesystem::path m_pendingDir;
};

} // namespace kastorel
