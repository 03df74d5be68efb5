// Replacing a file's contents so that no reader ever sees a part of them.
#pragma once

#include <filesystem>
#include <string_view>

namespace kastorel {

// Writes the bytes to a new hidden file beside `file` (named "." followed by
// the file's name and ".XXXXXX", six random characters), readable and
// writable by the user only, flushes it to disk and renames it over `file`.
// On failure the earlier file is untouched and the new one removed. Returns
// whether the file now holds the bytes. Never throws.
bool replaceFileAtomically(const std::filesystem::path& file, std::string_view bytes);

} // namespace kastorel
