// Which spaces the normaliser drops: only single ordinary spaces between
// two CJK scalars, never any other character.
#include "OCR/OCRTextNormalizer.h"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

using kastorel::OCRTextNormalizer;

namespace {

// Encodes each scalar with ICU's unchecked append, which fits here because the tables hold only
// valid scalars and U8_MAX_LENGTH bytes fit any one of them.
std::string utf8(std::u32string_view scalars)
{
    std::string text;
    for (char32_t scalar : scalars) {
        char bytes[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(scalar));
        text.append(bytes, static_cast<std::size_t>(length));
    }
    return text;
}

struct Case {
    const char* what;
    std::u32string input;
    std::u32string expected;
};

// The boundary cases pin each range from both sides: U+4DBF, U+9FFF, U+FAFF, U+FFEF and U+30FF
// count as CJK, while U+2FFF, U+4DC0, U+F8FF, U+FB00 and U+FFF0 do not. U+3000 counts as a
// neighbour although it is never dropped itself.
const Case cases[] = {
    { "empty text", U"", U"" },
    { "space between two ideographs", U"漢 字", U"漢字" },
    { "every single space in a run of ideographs", U"漢 字 語", U"漢字語" },
    { "two spaces stay whole", U"漢  字", U"漢  字" },
    { "space at the start", U" 漢", U" 漢" },
    { "space at the end", U"漢 ", U"漢 " },
    { "lone space", U" ", U" " },
    { "ideograph then Latin letter", U"漢 a", U"漢 a" },
    { "ideograph then digit", U"漢 1", U"漢 1" },
    { "Latin letter then ideograph", U"a 漢", U"a 漢" },
    { "katakana", U"カ ナ", U"カナ" },
    { "half-width katakana", U"\uFF76 \uFF85", U"\uFF76\uFF85" },
    { "hiragana next to an ideograph", U"ひ 漢", U"ひ漢" },
    { "extension A and compatibility ideographs", U"\u3400 \uF900", U"\u3400\uF900" },
    { "range ends", U"\u4DBF \u9FFF \uFAFF \uFFEF \u30FF", U"\u4DBF\u9FFF\uFAFF\uFFEF\u30FF" },
    { "just outside the ranges", U"\u2FFF \u4DC0 \uF8FF \uFB00 \uFFF0", U"\u2FFF \u4DC0 \uF8FF \uFB00 \uFFF0" },
    { "ideographic space counts as a neighbour", U"漢 \u3000", U"漢\u3000" },
    { "ideographic space is kept", U"漢\u3000字", U"漢\u3000字" },
    { "tab is kept", U"漢\t字", U"漢\t字" },
    { "line feed is kept", U"漢\n字", U"漢\n字" },
    { "carriage return is kept", U"漢\r字", U"漢\r字" },
    { "no-break space is kept", U"漢\u00A0字", U"漢\u00A0字" },
    { "hangul is not CJK here", U"가 나", U"가 나" },
    { "bopomofo is not CJK here", U"\u3105 \u3106", U"\u3105 \u3106" },
    { "ideographs beyond the first plane", U"\U00020000 \U00020001", U"\U00020000 \U00020001" },
    { "Latin text", U"The quick  brown fox, 12 times. ", U"The quick  brown fox, 12 times. " },
    { "mixed line", U"Datei 漢 字 und カ ナ end", U"Datei 漢字 und カナ end" },
    { "combining mark after an ideograph breaks the pair", U"漢\u0301 字", U"漢\u0301 字" },
    { "fullwidth Latin", U"\uFF21 \uFF22", U"\uFF21\uFF22" },
};

} // namespace

TEST(OCRTextNormalizer, DropsOnlySingleSpacesBetweenCJK)
{
    // The expected text is built with the same utf8 helper, so a mismatch points at the normaliser
    // and not at the encoding.
    for (const auto& c : cases)
        EXPECT_EQ(OCRTextNormalizer::normalize(utf8(c.input)), utf8(c.expected)) << c.what;
}

TEST(OCRTextNormalizer, CopiesIllFormedBytesUnchanged)
{
    const std::string ideograph = utf8(U"漢");
    // cut keeps only the first two bytes of the ideograph, which leaves an incomplete sequence.
    const std::string cut = ideograph.substr(0, 2);
    // Each text puts a space next to ill-formed bytes; such bytes never count as CJK, so every
    // space stays and the text comes back byte for byte.
    const std::string texts[] = {
        cut,
        cut + " " + ideograph,
        ideograph + " " + cut,
        ideograph + " \xFF",
        "\xC0\x80 \xED\xA0\x80",
        ideograph + " " + ideograph.substr(0, 1),
    };
    for (const auto& text : texts)
        EXPECT_EQ(OCRTextNormalizer::normalize(text), text);
}
