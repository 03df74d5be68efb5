// Creating a file that only its user may read or write.
#pragma once

#include <filesystem>

namespace kastorel {

// Creates `file` empty and private to the user (no access for anyone else)
// when nothing is at that path yet; leaves an existing file as it is. Any
// failure (the file exists, the folder is missing) is silent: whoever opens
// the file next reports it. Never throws.
void createUserPrivateFile(const std::filesystem::path& file);

} // namespace kastorel
