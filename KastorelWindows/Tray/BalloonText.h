// Fitting a text into one of the shell's fixed-size text fields (a balloon
// holds 255 UTF-16 units of text and 63 of title).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kastorel {

// `text` when it has at most `mostUnits` UTF-16 units; otherwise its start
// and its end with "…" between them, `mostUnits` units or one fewer in all.
// The middle goes because a message's start says what happened and its end
// what follows for the user. A surrogate pair is never cut in half.
std::u16string shortenedToFit(std::u16string_view text, std::size_t mostUnits);

} // namespace kastorel
