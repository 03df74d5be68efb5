// Recognisers separate every character of CJK text with a space, which would
// split words that have none. Only a single U+0020 between two CJK scalars
// goes: a run of spaces keeps all of them, since each of its spaces has a
// space on one side. Bytes that are not well-formed UTF-8 are copied as they
// are, like every other scalar.
#include "OCR/OCRTextNormalizer.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

namespace kastorel {

bool OCRTextNormalizer::isCJK(char32_t scalar)
{
    return (scalar >= 0x3000 && scalar <= 0x303F) // CJK symbols and punctuation, ideographic space
        || (scalar >= 0x3040 && scalar <= 0x30FF) // Hiragana, Katakana
        || (scalar >= 0x3400 && scalar <= 0x4DBF) // Extension A
        || (scalar >= 0x4E00 && scalar <= 0x9FFF) // Unified Ideographs
        || (scalar >= 0xF900 && scalar <= 0xFAFF) // Compatibility Ideographs
        || (scalar >= 0xFF00 && scalar <= 0xFFEF); // Halfwidth and Fullwidth Forms
}

std::string OCRTextNormalizer::normalize(std::string_view text)
{
    struct Scalar {
        UChar32 value; // negative for an ill-formed sequence
        std::string_view bytes;
    };
    std::vector<Scalar> scalars;
    scalars.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t index = 0; index < length;) {
        const std::int32_t start = index;
        UChar32 value = 0;
        U8_NEXT(bytes, index, length, value);
        scalars.push_back({ value, text.substr(start, index - start) });
    }
    const auto cjk = [](UChar32 value) { return value >= 0 && isCJK(static_cast<char32_t>(value)); };

    std::string output;
    output.reserve(text.size());
    bool lastKeptIsCJK = false;
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const Scalar& scalar = scalars[i];
        if (scalar.value == U' ' && lastKeptIsCJK && i + 1 < scalars.size() && cjk(scalars[i + 1].value))
            continue;
        output.append(scalar.bytes);
        lastKeptIsCJK = cjk(scalar.value);
    }
    return output;
}

} // namespace kastorel
