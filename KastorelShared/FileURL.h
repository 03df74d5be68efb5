// The file URL under which the web view opens a local file (the timeline
// page and the capture images it shows). Characters that would change what the URL means ('#', '?', '%', a
// space, anything outside ASCII) are percent-encoded, so a page below a
// folder with such a name still opens.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kastorel {

enum class PathStyle {
    // "/" separates folders; a backslash is an ordinary character of a name.
    posix,
    // "\" separates folders and a path starts with its drive ("C:\...").
    windows,
};

// A Windows path has each backslash turned into "/" and gets "file:///" in
// front: C:\Users\u\page.html gives file:///C:/Users/u/page.html. A POSIX path
// keeps its backslashes (encoded) and its own leading "/" makes the third
// slash: /home/u/page.html gives file:///home/u/page.html.
std::string fileURL(std::string_view pathText, PathStyle style);

// The URL of a path of this platform, made absolute first.
std::string fileURL(const std::filesystem::path& path);

} // namespace kastorel
