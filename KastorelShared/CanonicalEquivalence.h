// Whether two UTF-8 texts are the same text to a reader: equal once both are
// brought to one Unicode normal form, so that "é" typed as one code point
// matches "e" followed by a combining acute accent. Letter case still counts
// and nothing is trimmed.
#pragma once

#include <string>
#include <string_view>

namespace kastorel {

// True when the bytes are equal, or when both texts are well-formed UTF-8
// and canonically equivalent. Ill-formed texts are compared byte for byte,
// so two different broken names never meet in a replacement character.
bool canonicallyEquivalent(std::string_view a, std::string_view b);

// A key that two texts share exactly when they are canonically equivalent:
// the decomposed form of well-formed UTF-8, the bytes themselves otherwise.
// For matching many texts against many through a hash set or a map.
std::string canonicalForm(std::string_view text);

} // namespace kastorel
