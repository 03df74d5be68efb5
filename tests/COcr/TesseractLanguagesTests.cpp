// Which model the bridge loads: the user's languages first, then the first
// installed one.
#include "TesseractLanguages.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace kastorel::cocr;

// Locale names reduce to a language model as these cases pin down. Codeset and modifier suffixes
// are ignored ("de_DE.UTF-8" gives deu), case does not matter ("EN_us"), and a hyphen works like
// an underscore ("pt-BR"). Chinese is chosen by territory (CN simplified, TW and HK traditional),
// and "@latin" picks srp_latn. C, POSIX, the empty name, unknown codes and path-like names give
// nullopt.
TEST(TesseractLanguages, LocaleNamesMapToModelNames)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "de_DE.UTF-8", "deu" }, { "de", "deu" }, { "ja_JP.eucJP", "jpn" }, { "en_GB", "eng" },
        { "fr_CA@euro", "fra" }, { "pt-BR", "por" }, { "nb_NO.UTF-8", "nor" }, { "zh_CN.UTF-8", "chi_sim" },
        { "zh_TW", "chi_tra" }, { "zh_HK", "chi_tra" }, { "sr_RS@latin", "srp_latn" }, { "sr_RS", "srp" },
        { "fil", "fil" }, { "EN_us", "eng" }, { "C", std::nullopt }, { "C.UTF-8", std::nullopt },
        { "POSIX", std::nullopt }, { "", std::nullopt }, { "xx_YY", std::nullopt }, { "../eng", std::nullopt },
    };
    // Streaming the locale names the failing case in the report.
    for (const auto& [locale, expected] : cases)
        EXPECT_EQ(tesseractLanguage(locale), expected) << locale;
}

// profileLanguages takes LC_ALL over LC_MESSAGES over LANG, and only the first of them that is
// set. A colon list in LANGUAGE comes first and yields one entry per distinct model: pt_BR and pt
// both give por, which is listed once. Empty values are skipped, so the fifth case falls through
// to "C.UTF-8", which maps to nothing.
TEST(TesseractLanguages, ProfileListsLanguageThenTheFirstLocaleVariable)
{
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { { { "LANG", "de_DE.UTF-8" } }, { "deu" } },
        { { { "LANG", "de_DE.UTF-8" }, { "LC_MESSAGES", "fr_FR.UTF-8" } }, { "fra" } },
        { { { "LANG", "de_DE.UTF-8" }, { "LC_MESSAGES", "fr_FR" }, { "LC_ALL", "ja_JP.UTF-8" } }, { "jpn" } },
        { { { "LANGUAGE", "pt_BR:pt:en" }, { "LANG", "en_US.UTF-8" } }, { "por", "eng" } },
        { { { "LANGUAGE", "" }, { "LC_ALL", "" }, { "LANG", "C.UTF-8" } }, {} },
        { {}, {} },
    };
    for (const Case& c : cases) {
        // Acts like getenv over the case's map, returning nullptr for an unset name, so no real
        // process environment is read or changed.
        const auto lookup = [&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(profileLanguages(lookup), c.expected);
    }
}

// chooseLanguage takes the first profile language that is installed, so for the second case jpn is
// passed over and eng wins. Failing that it takes the first installed model, as in the third case,
// where deu is missing and eng comes first. With nothing installed the result is nullopt, whatever
// the profile asks for.
TEST(TesseractLanguages, ProfileLanguageWinsWhenInstalledElseFirstInstalled)
{
    struct Case {
        std::vector<std::string> profile, installed;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { { "deu" }, { "deu", "eng" }, "deu" },
        { { "jpn", "eng" }, { "deu", "eng" }, "eng" },
        { { "deu" }, { "eng", "fra" }, "eng" },
        { {}, { "fra", "spa" }, "fra" },
        { { "eng" }, {}, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseLanguage(c.profile, c.installed), c.expected);
}

// Only regular files named exactly "<code>.traineddata" count. The osd model, the ".bak" copy, the
// text file and the directory named like a model are all left out. The result is sorted, so deu
// comes before spa even though spa was written first, and a missing folder gives an empty list
// instead of an error.
TEST(TesseractLanguages, InstalledLanguagesAreTheModelsSortedWithoutOrientation)
{
    kastorel::testing::TemporaryDirectory folder;
    // Only names matter here, so each file holds a single byte of filler.
    for (const char* name : { "spa.traineddata", "osd.traineddata", "deu.traineddata", "notes.txt", "eng.traineddata.bak" })
        std::ofstream(folder / name) << "x";
    std::filesystem::create_directory(folder / "fra.traineddata");
    EXPECT_EQ(installedLanguages(folder.path()), (std::vector<std::string> { "deu", "spa" }));
    EXPECT_TRUE(installedLanguages(folder / "missing").empty());
}

// A TESSDATA_PREFIX value is used as given. When the lookup yields nothing, the built-in folder
// must hold the English model.
TEST(TesseractLanguages, DataFolderFollowsTessdataPrefix)
{
    EXPECT_EQ(tessdataFolder([](const char*) -> const char* { return "/opt/models"; }), "/opt/models");
    const auto installedFolder = tessdataFolder([](const char*) -> const char* { return nullptr; });
    EXPECT_TRUE(std::filesystem::exists(installedFolder / "eng.traineddata")) << installedFolder;
}
