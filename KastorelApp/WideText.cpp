// UTF-8 to UTF-16 through ICU, which already does the program's Unicode.
#include "WideText.h"

#include <unicode/unistr.h>

#include <cstdint>

namespace kastorel {

std::u16string wideZ(std::string_view utf8)
{
    const icu::UnicodeString text
        = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

} // namespace kastorel
