// Finds the stretches of a text that a search query matches, so that they
// can be marked: every term of the query is looked for without regard to
// letter case, and the matches of all terms come back as one sorted list of
// disjoint ranges.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kastorel {

// A half-open stretch of a UTF-8 text, in byte offsets: text.substr(lowerBound,
// upperBound - lowerBound) is the matched part.
struct TextRange {
    std::size_t lowerBound;
    std::size_t upperBound;

    friend bool operator==(const TextRange&, const TextRange&) = default;
};

class TextHighlighter {
public:
    TextHighlighter() = delete;

    // The query is split into terms at tabs and space separators; each term
    // is searched case-insensitively, canonically equivalent forms (a
    // precomposed letter and the letter with a combining mark) comparing
    // equal; every other character counts. A match never splits a letter
    // from its combining marks. The result is sorted, and no two ranges
    // overlap or touch.
    // Keeps no state: any thread may call it.
    static std::vector<TextRange> highlightRanges(std::string_view text, std::string_view query);

private:
    // Joins ranges (sorted by lower bound) that overlap or touch.
    static std::vector<TextRange> merge(const std::vector<TextRange>& sorted, std::string_view text);
};

} // namespace kastorel
