// Tidies recognised text: the recogniser puts an ordinary space between
// CJK characters that stand side by side on screen, which breaks searches
// for words written without spaces. Nothing else in the text is changed.
#pragma once

#include <string>
#include <string_view>

namespace kastorel {

class OCRTextNormalizer {
public:
    OCRTextNormalizer() = delete;

    // Drops each U+0020 whose neighbours on both sides are CJK. Works on
    // UTF-8; bytes that are not well-formed UTF-8 are copied unchanged.
    static std::string normalize(std::string_view text);

private:
    static bool isCJK(char32_t scalar);
};

} // namespace kastorel
