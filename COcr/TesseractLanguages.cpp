// Locale names carry ISO 639 language codes; Tesseract names its models
// mostly by ISO 639-2 codes, with a few of its own (the two Chinese
// scripts, Serbian in Latin letters). Three-letter names are taken as they
// are, so a LANGUAGE entry can name a model directly.
#include "TesseractLanguages.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

namespace kastorel::cocr {

namespace {

// Maps locale names to Tesseract model codes, gathers the user's preferred ones from the
// environment, lists the models found in a data folder, and picks one. profileLanguages runs
// tesseractLanguage on each LANGUAGE entry and on one locale variable, and appendOnce drops
// unknown and repeated codes. chooseLanguage then matches that ordered list against
// installedLanguages' sorted list. The two-letter table is built once, on first use, and only
// two-letter names reach it; Norwegian's "nb", "nn" and "no" all share one model.
const std::map<std::string, std::string, std::less<>>& isoToTesseract()
{
    static const std::map<std::string, std::string, std::less<>> codes = {
        { "af", "afr" }, { "ar", "ara" }, { "az", "aze" }, { "be", "bel" }, { "bg", "bul" }, { "bn", "ben" },
        { "bs", "bos" }, { "ca", "cat" }, { "cs", "ces" }, { "cy", "cym" }, { "da", "dan" }, { "de", "deu" },
        { "el", "ell" }, { "en", "eng" }, { "eo", "epo" }, { "es", "spa" }, { "et", "est" }, { "eu", "eus" },
        { "fa", "fas" }, { "fi", "fin" }, { "fr", "fra" }, { "ga", "gle" }, { "gl", "glg" }, { "gu", "guj" },
        { "he", "heb" }, { "hi", "hin" }, { "hr", "hrv" }, { "hu", "hun" }, { "hy", "hye" }, { "id", "ind" },
        { "is", "isl" }, { "it", "ita" }, { "ja", "jpn" }, { "ka", "kat" }, { "kk", "kaz" }, { "km", "khm" },
        { "kn", "kan" }, { "ko", "kor" }, { "lt", "lit" }, { "lv", "lav" }, { "mk", "mkd" }, { "ml", "mal" },
        { "mr", "mar" }, { "ms", "msa" }, { "mt", "mlt" }, { "nb", "nor" }, { "ne", "nep" }, { "nl", "nld" },
        { "nn", "nor" }, { "no", "nor" }, { "pa", "pan" }, { "pl", "pol" }, { "pt", "por" }, { "ro", "ron" },
        { "ru", "rus" }, { "sk", "slk" }, { "sl", "slv" }, { "sq", "sqi" }, { "sr", "srp" }, { "sv", "swe" },
        { "sw", "swa" }, { "ta", "tam" }, { "te", "tel" }, { "th", "tha" }, { "tl", "tgl" }, { "tr", "tur" },
        { "uk", "ukr" }, { "ur", "urd" }, { "uz", "uzb" }, { "vi", "vie" },
    };
    return codes;
}

std::string lowercase(std::string_view text)
{
    std::string lower(text);
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

bool isLetters(std::string_view text)
{
    // An empty name fails, so "_DE" or "" gives nullopt rather than a lookup of nothing.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); });
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        // Empty pieces are kept: "de::en:" splits into "de", "", "en", "", and the empty ones
        // later fail isLetters.
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

void appendOnce(std::vector<std::string>& list, std::optional<std::string> code)
{
    // The first occurrence keeps its place, so "de_DE:de_AT" yields a single "deu" at the front.
    if (code && std::find(list.begin(), list.end(), *code) == list.end())
        list.push_back(std::move(*code));
}

} // namespace

std::optional<std::string> tesseractLanguage(std::string_view locale)
{
    // language[_territory][.codeset][@modifier]
    const std::string_view withoutCodeset = locale.substr(0, locale.find_first_of(".@"));
    const std::string modifier = locale.find('@') == std::string_view::npos
        ? std::string()
        : lowercase(locale.substr(locale.find('@') + 1));
    // A hyphen is accepted as well, so a tag such as "zh-Hant" gives the region "hant".
    const std::size_t separator = withoutCodeset.find_first_of("_-");
    const std::string language = lowercase(withoutCodeset.substr(0, separator));
    const std::string region = separator == std::string_view::npos ? std::string()
                                                                     : lowercase(withoutCodeset.substr(separator + 1));
    // "C.UTF-8" reduces to "c" here and is rejected like "POSIX".
    if (!isLetters(language) || language == "c" || language == "posix")
        return std::nullopt;

    if (language == "zh") {
        // Any other region, or none, falls to simplified: "zh_CN" and "zh" both give "chi_sim".
        const bool traditional = region == "tw" || region == "hk" || region == "mo" || region == "hant";
        return traditional ? "chi_tra" : "chi_sim";
    }
    if (language == "sr" && modifier == "latin")
        return "srp_latn";
    // Not checked against the table: "deu" and any other three-letter word pass through unchanged.
    if (language.size() == 3)
        return language;
    const auto found = isoToTesseract().find(language);
    if (found == isoToTesseract().end())
        return std::nullopt;
    return found->second;
}

std::vector<std::string> profileLanguages(const EnvironmentLookup& environment)
{
    std::vector<std::string> languages;
    // A null or empty value counts as unset.
    if (const char* list = environment("LANGUAGE"); list && *list) {
        for (std::string_view entry : split(list, ':'))
            appendOnce(languages, tesseractLanguage(entry));
    }
    // The loop stops at the first variable that is set, even if its language is unknown: LC_ALL=C
    // with LANG=de_DE adds nothing.
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        if (const char* locale = environment(name); locale && *locale) {
            appendOnce(languages, tesseractLanguage(locale));
            break;
        }
    }
    return languages;
}

std::filesystem::path tessdataFolder(const EnvironmentLookup& environment)
{
    // Returned as given; whether the folder exists is left to installedLanguages.
    if (const char* prefix = environment("TESSDATA_PREFIX"); prefix && *prefix)
        return prefix;
    return KASTOREL_TESSDATA_FOLDER;
}

std::vector<std::string> installedLanguages(const std::filesystem::path& folder)
{
    std::vector<std::string> languages;
    // With the error_code overloads, a missing or unreadable folder yields an empty list instead
    // of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != ".traineddata" || !entry.is_regular_file(error))
            continue;
        // The stem is the model name: "chi_sim.traineddata" gives "chi_sim".
        const std::string language = path.stem().string();
        if (language != "osd")
            languages.push_back(language);
    }
    // Sorting makes chooseLanguage's fallback the alphabetically first model, whatever order the
    // directory lists them in.
    std::sort(languages.begin(), languages.end());
    return languages;
}

std::optional<std::string> chooseLanguage(const std::vector<std::string>& profile,
    const std::vector<std::string>& installed)
{
    // The profile's order decides: with profile "fra", "deu" and both installed, "fra" is chosen.
    for (const std::string& language : profile) {
        if (std::find(installed.begin(), installed.end(), language) != installed.end())
            return language;
    }
    if (installed.empty())
        return std::nullopt;
    return installed.front();
}

} // namespace kastorel::cocr
