// Naming, writing and removing the image files of the capture tree.
//
// A name is taken while its image file or its pending file exists. A writer
// first creates the pending file exclusively and then checks that the image
// file is missing; since the pending file turns into the image file by a
// rename, two writers, even in two processes, can never end on one name.
// The pending file becomes the image only after its record is stored, so a
// process killed at any moment leaves every stored record with its whole
// image or none, and no image without a record. What it leaves in the
// pending folder is finished at the next start: published when its record
// was stored, removed when not.
//
// A record whose image could not be written still names it. Its name stays
// taken by an empty marker in the pending folder, made by renaming the
// pending file, so the same reasoning keeps every later writer off it; the
// marker goes when retention deletes the record.
#include "CaptureImageTree.h"

#include "Platform/LocalCalendar.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>
#include <system_error>
#include <tuple>

namespace kastorel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view pendingSuffix = ".part";
// The marker that keeps the name of an image that was never written.
constexpr std::string_view markerSuffix = ".missing";
// Stands for "/" in a pending file's name; no part of an image path holds it.
constexpr char pendingSeparator = '+';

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

std::optional<std::int64_t> numberOf(std::string_view text, bool mayBeNegative)
{
    const std::string_view digits = mayBeNegative && text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The second an image's name begins with, when the name is one the tree
// gives: "<seconds>_<display>.jpg" or "<seconds>_<display>_<n>.jpg".
std::optional<std::int64_t> secondOfImageName(const std::string& name)
{
    if (!endsWith(name, ".jpg"))
        return std::nullopt;
    auto parts = split(name.substr(0, name.size() - 4), '_');
    auto isCount = [](const std::string& part) { return numberOf(part, false).has_value(); };
    if (parts.size() < 2 || parts.size() > 3 || !std::all_of(parts.begin() + 1, parts.end(), isCount))
        return std::nullopt;
    return numberOf(parts.front(), true);
}

std::string flatName(const std::string& relativePath)
{
    std::string name = relativePath.substr(std::string_view("captures/").size());
    std::replace(name.begin(), name.end(), '/', pendingSeparator);
    return name;
}

// The image path that a flat name in the pending folder stands for, when it
// ends with the suffix.
std::optional<std::string> imagePathOfFlatName(const std::string& name, std::string_view suffix)
{
    if (!endsWith(name, suffix))
        return std::nullopt;
    std::string path = name.substr(0, name.size() - suffix.size());
    std::replace(path.begin(), path.end(), pendingSeparator, '/');
    return "captures/" + path;
}

// The real folders below `folder` whose names are numbers, with the number.
std::vector<std::pair<std::string, std::int64_t>> numberedFolders(const fs::path& folder, bool mayBeNegative)
{
    std::vector<std::pair<std::string, std::int64_t>> folders;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        auto name = CaptureImageTree::nameAsText(entry->path());
        std::optional<std::int64_t> number = name ? numberOf(*name, mayBeNegative) : std::nullopt;
        if (number && isRealFolder(entry->path()))
            folders.emplace_back(*name, *number);
    }
    return folders;
}

} // namespace

std::optional<std::string> CaptureImageTree::nameAsText(const std::filesystem::path& file)
{
    try {
        return file.filename().string();
    } catch (...) {
        return std::nullopt;
    }
}

CaptureImageTree::CaptureImageTree(std::filesystem::path storageDir)
    : m_storageDir(std::move(storageDir))
    , m_pendingDir(m_storageDir / "captures" / ".pending")
{
}

std::optional<std::vector<std::string>> CaptureImageTree::imagePathParts(const std::string& relativePath)
{
    // Exactly the shape the scheduler writes: captures/<year>/<month>/<day>/<file>.
    auto parts = split(relativePath, '/');
    if (parts.size() != 5 || parts.front() != "captures" || !std::all_of(parts.begin(), parts.end(), isPlainName)
        || relativePath.find(pendingSeparator) != std::string::npos)
        return std::nullopt;
    return parts;
}

// One flat folder, so that the start-up sweep reads a single listing:
// "captures/2026/03/05/1772703015_1.jpg" waits as "2026+03+05+1772703015_1.jpg.part".
std::filesystem::path CaptureImageTree::pendingPathFor(const std::string& relativePath) const
{
    return m_pendingDir / (flatName(relativePath) + std::string(pendingSuffix));
}

std::filesystem::path CaptureImageTree::markerPathFor(const std::string& relativePath) const
{
    return m_pendingDir / (flatName(relativePath) + std::string(markerSuffix));
}

bool CaptureImageTree::handedOutThisSecond(const std::string& stem, const std::string& relativePath)
{
    std::string second = stem.substr(0, stem.find('_'));
    if (second != m_second) {
        m_second = second;
        m_namesThisSecond.clear();
    }
    return m_namesThisSecond.count(relativePath) > 0;
}

CaptureImageTree::Image CaptureImageTree::save(const std::string& dayFolder, const std::string& stem,
    std::optional<std::span<const std::uint8_t>> bytes, std::optional<std::string> sameBytesAs)
{
    // A folder that cannot be made shows up below as a file that cannot be
    // written or moved.
    createPrivateFolders(m_storageDir / dayFolder);
    createPrivateFolders(m_pendingDir);
    if (!bytes)
        sameBytesAs.reset();

    for (int suffix = 1;; ++suffix) {
        // Appended piece by piece: mingw's GCC 12 warns wrongly on the
        // concatenated temporaries.
        std::string name = stem;
        if (suffix > 1) {
            name += '_';
            name += std::to_string(suffix);
        }
        name += ".jpg";
        Image image { dayFolder + "/" + name, std::make_unique<PendingFile>() };
        if (handedOutThisSecond(stem, image.relativePath))
            continue;
        const fs::path pending = pendingPathFor(image.relativePath);
        auto creation = PendingFile::Creation::failed;
        bool linked = false;
        if (sameBytesAs) {
            creation = image.file->createLink(m_storageDir / *sameBytesAs, pending);
            // A file changed since it was published is not shared.
            linked = creation == PendingFile::Creation::created && image.file->holds(*bytes);
            if (creation == PendingFile::Creation::created && !linked)
                image.file->discard();
            // Refused once, written from then on.
            if (creation != PendingFile::Creation::nameTaken && !linked)
                sameBytesAs.reset();
        }
        if (!linked && creation != PendingFile::Creation::nameTaken)
            creation = image.file->create(pending);
        if (creation == PendingFile::Creation::nameTaken)
            continue;
        // Checked while the pending name is held: the image and its marker
        // both come into being only by a rename from it.
        std::error_code error;
        if (fs::exists(fs::symlink_status(m_storageDir / image.relativePath, error))
            || fs::exists(fs::symlink_status(markerPathFor(image.relativePath), error))) {
            image.file->discard();
            continue;
        }
        if (creation == PendingFile::Creation::failed)
            image.file.reset();
        else if (linked || (bytes && image.file->write(*bytes)))
            image.whole = true;
        else if (!image.file->setAside(markerPathFor(image.relativePath)))
            image.file.reset();
        m_namesThisSecond.insert(image.relativePath);
        return image;
    }
}

bool CaptureImageTree::publish(Image& image) const
{
    bool published = false;
    if (image.file && image.whole)
        published = image.file->publish(m_storageDir / image.relativePath);
    else if (image.file)
        image.file->keep();
    image.file.reset();
    return published;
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
        std::error_code error;
        if (inside) {
            dayFolders.insert({ (*parts)[1], (*parts)[2], (*parts)[3] });
            if (fs::remove(folder / (*parts)[4], error))
                continue;
        }
        fs::remove(markerPathFor(relativePath), error);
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

std::vector<std::string> CaptureImageTree::imagesNamedBefore(std::int64_t seconds) const
{
    // An image lies in the folder of its local day at the time it was
    // saved; two days more cover any change of time zone since.
    constexpr std::int64_t margin = 2 * 86400;
    const std::int64_t latestDay
        = seconds > std::numeric_limits<std::int64_t>::max() - margin ? seconds : seconds + margin;
    const LocalCalendarDate last = localCalendarDate(latestDay);
    const auto lastDay = std::make_tuple(last.year, std::int64_t(last.month), std::int64_t(last.day));

    std::vector<std::string> images;
    const fs::path root = m_storageDir / "captures";
    if (!isRealFolder(root))
        return images;
    for (const auto& [year, yearNumber] : numberedFolders(root, true)) {
        for (const auto& [month, monthNumber] : numberedFolders(root / year, false)) {
            for (const auto& [day, dayNumber] : numberedFolders(root / year / month, false)) {
                if (std::make_tuple(yearNumber, monthNumber, dayNumber) > lastDay)
                    continue;
                const std::string folder = "captures/" + year + "/" + month + "/" + day + "/";
                std::error_code error;
                for (fs::directory_iterator entry(root / year / month / day, error), end; !error && entry != end;
                     entry.increment(error)) {
                    auto name = nameAsText(entry->path());
                    auto second = name ? secondOfImageName(*name) : std::nullopt;
                    std::error_code typeError;
                    if (second && *second < seconds
                        && entry->symlink_status(typeError).type() == fs::file_type::regular)
                        images.push_back(folder + *name);
                }
            }
        }
    }
    std::error_code error;
    for (fs::directory_iterator entry(m_pendingDir, error), end; !error && entry != end; entry.increment(error)) {
        auto name = nameAsText(entry->path());
        auto imagePath = name ? imagePathOfFlatName(*name, markerSuffix) : std::nullopt;
        auto parts = imagePath ? imagePathParts(*imagePath) : std::nullopt;
        auto second = parts ? secondOfImageName(parts->back()) : std::nullopt;
        if (second && *second < seconds)
            images.push_back(*imagePath);
    }
    return images;
}

void CaptureImageTree::finishAbandonedSaves(const NamedPaths& namedPaths) const
{
    std::vector<std::pair<std::string, std::unique_ptr<PendingFile>>> abandoned;
    std::error_code error;
    for (fs::directory_iterator entry(m_pendingDir, error), end; !error && entry != end; entry.increment(error)) {
        std::optional<std::string> name = nameAsText(entry->path());
        std::optional<std::string> imagePath = name ? imagePathOfFlatName(*name, pendingSuffix) : std::nullopt;
        if (!imagePath)
            continue;
        auto file = std::make_unique<PendingFile>();
        if (file->adoptAbandoned(entry->path()))
            abandoned.emplace_back(std::move(*imagePath), std::move(file));
    }
    if (abandoned.empty())
        return;
    // Read only when there is something to finish: it reads every record.
    std::set<std::string> named;
    try {
        named = namedPaths();
    } catch (...) {
        // Unknown which records were stored: drop the images rather than
        // risk one without a record; a record then names a missing file.
    }
    for (auto& [relativePath, file] : abandoned) {
        if (named.count(relativePath) && imagePathParts(relativePath))
            file->publish(m_storageDir / relativePath);
        else
            file->discard();
    }
}

} // namespace kastorel
