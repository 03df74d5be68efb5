// Which Tesseract language the OCR bridge loads: the user's own languages
// first, in their order of preference, then the first installed language.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kastorel::cocr {

using EnvironmentLookup = std::function<const char*(const char* name)>;

// Tesseract's code for a locale or language name ("de_DE.UTF-8" -> "deu",
// "zh_TW" -> "chi_tra"); nullopt for "C", "POSIX" and unknown languages.
std::optional<std::string> tesseractLanguage(std::string_view locale);

// The user's languages as Tesseract codes, most preferred first, without
// repeats: LANGUAGE's list, then the first of LC_ALL, LC_MESSAGES and LANG.
std::vector<std::string> profileLanguages(const EnvironmentLookup& environment);

// The folder of the recogniser's data: TESSDATA_PREFIX when set, else the
// folder the library was installed with.
std::filesystem::path tessdataFolder(const EnvironmentLookup& environment);

// Languages with a model in `folder`, sorted; the orientation-only model is
// no recogniser and is left out.
std::vector<std::string> installedLanguages(const std::filesystem::path& folder);

// The first profile language that is installed, else the first installed
// language, else none.
std::optional<std::string> chooseLanguage(const std::vector<std::string>& profile,
    const std::vector<std::string>& installed);

} // namespace kastorel::cocr
