// One pass over the scalar values of the text; neighbours are looked at
// only where there is a space.
#include "OCR/OCRTextNormalizer.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace kastorel {

namespace {

struct Scalar {
    char32_t value;
    std::size_t length; // bytes it takes in the text
};

// The scalar that starts at the offset. An ill-formed sequence reads as
// U+FFFD over the bytes it spans, so it is copied as it stands.
Scalar scalarAt(std::string_view text, std::size_t offset)
{
    // No sequence is longer than four bytes: a window that small keeps the
    // decoder's 32-bit offsets in range whatever the text's length.
    int32_t window = static_cast<int32_t>(std::min<std::size_t>(text.size() - offset, 4));
    int32_t length = 0;
    UChar32 value = 0;
    U8_NEXT(text.data() + offset, length, window, value);
    return { value < 0 ? char32_t(0xFFFD) : static_cast<char32_t>(value), static_cast<std::size_t>(length) };
}

} // namespace

std::string OCRTextNormalizer::normalize(std::string_view text)
{
    std::string output;
    output.reserve(text.size());
    // U+0000 stands for "nothing yet": it is not CJK either.
    char32_t lastKept = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        Scalar scalar = scalarAt(text, offset);
        std::size_t next = offset + scalar.length;
        bool dropped = scalar.value == U' ' && isCJK(lastKept) && next < text.size()
            && isCJK(scalarAt(text, next).value);
        if (!dropped) {
            output.append(text.substr(offset, scalar.length));
            lastKept = scalar.value;
        }
        offset = next;
    }
    return output;
}

bool OCRTextNormalizer::isCJK(char32_t scalar)
{
    return (scalar >= 0x3000 && scalar <= 0x303F) // CJK symbols and punctuation, ideographic space
        || (scalar >= 0x3040 && scalar <= 0x30FF) // hiragana, katakana
        || (scalar >= 0x3400 && scalar <= 0x4DBF) // unified ideographs, extension A
        || (scalar >= 0x4E00 && scalar <= 0x9FFF) // unified ideographs
        || (scalar >= 0xF900 && scalar <= 0xFAFF) // compatibility ideographs
        || (scalar >= 0xFF00 && scalar <= 0xFFEF); // halfwidth and fullwidth forms
}

} // namespace kastorel
