// The image tree below the storage folder ("captures/<year>/<month>/<day>/"):
// naming a new image without ever taking an existing file's name, writing
// it so that it appears under that name only whole and only once its record
// is stored, and removing the images of deleted records.
#pragma once

#include "Platform/ImageFiles.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kastorel {

class CaptureImageTree {
public:
    // An image on its way into the tree. Until publish() its bytes lie in
    // the pending folder, or, when they could not be written, an empty file
    // there keeps its name taken; dropping it unpublished removes either.
    struct Image {
        // Relative to the storage folder, with "/" between the parts.
        std::string relativePath;
        std::unique_ptr<PendingFile> file;
        // Whether `file` holds the image's bytes, all of them.
        bool whole = false;
    };

    explicit CaptureImageTree(std::filesystem::path storageDir);

    // Names the image `stem`.jpg in the day folder ("captures/2026/03/05"),
    // or `stem`_2.jpg, `stem`_3.jpg ... when that name is taken, and writes
    // the bytes under the name's pending file. `stem` begins with the whole
    // seconds and "_". Without bytes (the encoder failed), or when they
    // cannot all be written, the name is returned all the same and no image
    // file will ever stand under it; once published, an empty marker in the
    // pending folder keeps the name taken, for as long as the record that
    // names it lives, so that no later image, of this run or another, ever
    // gets it. Where not even the marker can be made, the name is at least
    // not handed out again in the same second.
    //
    // `sameBytesAs` names an image of the tree published with exactly these
    // bytes (the display's previous frame, unchanged): the new image becomes
    // another name of that file where the file system allows, so that an
    // unchanged screen takes no more room, and gets the bytes written
    // otherwise. Either way each name is an image of its own: removing one
    // leaves the others whole.
    Image save(const std::string& dayFolder, const std::string& stem,
        std::optional<std::span<const std::uint8_t>> bytes,
        std::optional<std::string> sameBytesAs = std::nullopt);
    // Moves the written image to its own name, or leaves the marker of an
    // image that could not be written in place. True when a whole image now
    // stands under the name.
    bool publish(Image& image) const;

    // Removes the files that these paths name inside the tree (or the
    // marker that keeps the name of an image never written), and the day,
    // month and year folders that this leaves empty. Paths that are not
    // plain relative paths below "captures" are skipped, and so is any path
    // that passes through a symbolic link. Failures are left as they are.
    void removeImages(const std::vector<std::string>& relativePaths) const;
    // Finishes the saves that a process ended in the middle of: a pending
    // file whose name a stored record holds (`namedPaths` gives them all)
    // becomes its image; any other is removed. Those of a running writer
    // stay as they are.
    using NamedPaths = std::function<std::set<std::string>()>;
    void finishAbandonedSaves(const NamedPaths& namedPaths) const;

    // The images in the tree whose names tell a second before `seconds`, as
    // paths relative to the storage folder, and those whose name a marker
    // keeps. Only real folders named as the tree names its year, month and
    // day folders are entered, only those whose day can hold such an image,
    // and only files named as the tree names its images are listed.
    std::vector<std::string> imagesNamedBefore(std::int64_t seconds) const;

    // A file's name as text, or nothing for a name that has none: on
    // Windows a name need not be valid UTF-16. Such a file was never one of
    // the tree's, whose names are plain ASCII.
    static std::optional<std::string> nameAsText(const std::filesystem::path& file);

    // The folders of a path that removeImages() may remove, or nothing when
    // the path is not one of the tree's image paths.
    static std::optional<std::vector<std::string>> imagePathParts(const std::string& relativePath);

private:
    std::filesystem::path pendingPathFor(const std::string& relativePath) const;
    std::filesystem::path markerPathFor(const std::string& relativePath) const;
    bool handedOutThisSecond(const std::string& stem, const std::string& relativePath);

    const std::filesystem::path m_storageDir;
    const std::filesystem::path m_pendingDir;
    // The names given out in the latest second, so that a record whose image
    // could not be written never shares its name with a later record.
    std::string m_second;
    std::set<std::string> m_namesThisSecond;
};

} // namespace kastorel
