// Naming, writing and removing the image files of the capture tree.
//
// A name is taken while its image file or its pending file exists. A writer
// first creates the pending file exclusively and then checks that the image
// file is missing; since the pending file turns into the image file by a
// rename, two writers, even in two processes, can never end on one name.
// The pending file becomes the image only after its record is stored, so a
// process killed at any moment leaves every stored record with its whole
// image or none, and no image without a record; what it leaves in the
// pending folder is removed at the next start.
#include "CaptureImageTree.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace kastorel {

namespace {

namespace fs = std::filesystem;

constexpr const char* pendingSuffix = ".part";

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

bool isPlainName(const std::string& part)
{
    return !part.empty() && part != "." && part != ".."
        && part.find_first_of(std::string_view("\\:\0", 3)) == std::string::npos;
}

bool isRealFolder(const fs::path& folder)
{
    std::error_code error;
    return fs::symlink_status(folder, error).type() == fs::file_type::directory;
}

bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

CaptureImageTree::CaptureImageTree(std::filesystem::path storageDir)
    : m_storageDir(std::move(storageDir))
    , m_pendingDir(m_storageDir / "captures" / ".pending")
{
}

std::optional<std::vector<std::string>> CaptureImageTree::imagePathParts(const std::string& relativePath)
{
    // Exactly the shape the scheduler writes: captures/<year>/<month>/<day>/<file>.
    auto parts = split(relativePath, '/');
    if (parts.size() != 5 || parts.front() != "captures" || !std::all_of(parts.begin(), parts.end(), isPlainName))
        return std::nullopt;
    return parts;
}

std::filesystem::path CaptureImageTree::pendingPathFor(const std::string& relativePath) const
{
    // One flat folder, so that the start-up sweep reads a single listing.
    auto parts = imagePathParts(relativePath).value_or(std::vector<std::string> { "", "", "", "", relativePath });
    return m_pendingDir / (parts[1] + "-" + parts[2] + "-" + parts[3] + "_" + parts[4] + pendingSuffix);
}

CaptureImageTree::Image CaptureImageTree::save(const std::string& dayFolder, const std::string& stem,
    std::optional<std::span<const std::uint8_t>> bytes) const
{
    // A folder that cannot be made shows up below as a file that cannot be
    // written or moved.
    createPrivateFolders(m_storageDir / dayFolder);
    createPrivateFolders(m_pendingDir);

    for (int suffix = 1;; ++suffix) {
        std::string name = stem + (suffix > 1 ? "_" + std::to_string(suffix) : std::string()) + ".jpg";
        Image image { dayFolder + "/" + name, std::make_unique<PendingFile>() };
        auto creation = image.file->create(pendingPathFor(image.relativePath));
        if (creation == PendingFile::Creation::nameTaken)
            continue;
        std::error_code error;
        if (fs::exists(fs::symlink_status(m_storageDir / image.relativePath, error))) {
            image.file->discard();
            continue;
        }
        if (creation == PendingFile::Creation::failed || !bytes || !image.file->write(*bytes))
            image.file.reset();
        return image;
    }
}

void CaptureImageTree::publish(Image& image) const
{
    if (image.file)
        image.file->publish(m_storageDir / image.relativePath);
    image.file.reset();
}

void CaptureImageTree::removeImages(const std::vector<std::string>& relativePaths) const
{
    std::set<std::vector<std::string>> dayFolders;
    for (const auto& relativePath : relativePaths) {
        auto parts = imagePathParts(relativePath);
        if (!parts)
            continue;
        fs::path folder = m_storageDir / "captures";
        bool inside = isRealFolder(folder);
        for (std::size_t i = 1; inside && i < 4; ++i) {
            folder /= (*parts)[i];
            inside = isRealFolder(folder);
        }
        if (!inside)
            continue;
        std::error_code error;
        fs::remove(folder / (*parts)[4], error);
        dayFolders.insert({ (*parts)[1], (*parts)[2], (*parts)[3] });
    }
    // Deepest first; a folder that still holds anything stays, and so do
    // the folders above it.
    for (const auto& day : dayFolders) {
        fs::path folder = m_storageDir / "captures" / day[0] / day[1] / day[2];
        for (int level = 0; level < 3; ++level) {
            std::error_code error;
            if (!fs::remove(folder, error))
                break;
            folder = folder.parent_path();
        }
    }
}

void CaptureImageTree::removeAbandonedPendingFiles() const
{
    std::vector<fs::path> pending;
    std::error_code error;
    for (fs::directory_iterator entry(m_pendingDir, error), end; !error && entry != end; entry.increment(error)) {
        if (endsWith(entry->path().filename().string(), pendingSuffix))
            pending.push_back(entry->path());
    }
    for (const auto& file : pending)
        removeAbandonedPendingFile(file);
}

} // namespace kastorel
