// Tidies recognised text: drops the ordinary space that the recogniser puts
// between two CJK characters, and changes nothing else.
#pragma once

#include <string>
#include <string_view>

namespace kastorel {

class OCRTextNormalizer {
public:
    OCRTextNormalizer() = delete;

    // UTF-8 in, UTF-8 out. Never fails; safe on any thread.
    static std::string normalize(std::string_view text);

private:
    static bool isCJK(char32_t scalar);
};

} // namespace kastorel
