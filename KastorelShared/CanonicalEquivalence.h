// Whether two UTF-8 texts are the same text to a reader: equal once both are
// brought to one Unicode normal form, so that "é" typed as one code point
// matches "e" followed by a combining acute accent. Letter case still counts
// and nothing is trimmed.
#pragma once

#include <string_view>

namespace kastorel {

// True when the bytes are equal, or when both texts are well-formed UTF-8
// and canonically equivalent. Ill-formed texts are compared byte for byte,
// so two different broken names never meet in a replacement character.
bool canonicallyEquivalent(std::string_view a, std::string_view b);

} // namespace kastorel
