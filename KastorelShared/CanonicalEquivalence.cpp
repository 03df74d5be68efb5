// Canonical equivalence of UTF-8 texts through ICU's NFD normaliser.
#include "CanonicalEquivalence.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <climits>
#include <optional>

namespace kastorel {

namespace {

bool isWellFormedUTF8(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    auto length = static_cast<std::int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 codePoint;
        U8_NEXT(bytes, offset, length, codePoint);
        if (codePoint < 0)
            return false;
    }
    return true;
}

std::optional<std::string> decomposed(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return std::nullopt;
    auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString result = nfd->normalize(source, status);
    if (U_FAILURE(status))
        return std::nullopt;
    std::string bytes;
    result.toUTF8String(bytes);
    return bytes;
}

} // namespace

std::string canonicalForm(std::string_view text)
{
    // Decomposed well-formed text is well-formed and broken text stays
    // broken, so the two kinds of key never meet. Should ICU fail, the
    // bytes themselves still name a text equivalent to the original.
    if (isWellFormedUTF8(text)) {
        if (auto form = decomposed(text))
            return *form;
    }
    return std::string(text);
}

bool canonicallyEquivalent(std::string_view a, std::string_view b)
{
    return a == b || canonicalForm(a) == canonicalForm(b);
}

} // namespace kastorel
