// The term search runs on ICU's collation-based string search with the root
// collator at secondary strength: letters that differ only in case compare
// equal, accents still count, and because collation works on canonical
// equivalents, "é" written precomposed or as "e" plus a combining accent is
// the same letter. ICU searches UTF-16, so the text is converted once with a
// table that leads each UTF-16 position back to its byte in the UTF-8 text.
#include "TextHighlighter.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/usearch.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

namespace kastorel {

namespace {

// UTF-16 form of a UTF-8 text. byteOffsets[i] is the byte at which the
// code point holding UTF-16 unit i starts; one more entry holds the length.
// Malformed bytes become U+FFFD, so no input stops the search.
struct Utf16Text {
    std::u16string units;
    std::vector<std::size_t> byteOffsets;
};

Utf16Text toUtf16(std::string_view text)
{
    Utf16Text result;
    result.units.reserve(text.size());
    result.byteOffsets.reserve(text.size() + 1);
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t index = 0;
    while (index < length) {
        const std::int64_t start = index;
        UChar32 codePoint;
        U8_NEXT(text.data(), index, length, codePoint);
        if (codePoint < 0)
            codePoint = 0xFFFD;
        const int unitCount = U16_LENGTH(codePoint);
        if (unitCount == 1) {
            result.units.push_back(static_cast<char16_t>(codePoint));
        } else {
            result.units.push_back(static_cast<char16_t>(U16_LEAD(codePoint)));
            result.units.push_back(static_cast<char16_t>(U16_TRAIL(codePoint)));
        }
        result.byteOffsets.insert(result.byteOffsets.end(), unitCount, static_cast<std::size_t>(start));
    }
    result.byteOffsets.push_back(text.size());
    return result;
}

bool separatesTerms(UChar32 codePoint)
{
    return codePoint == u'\t' || u_charType(codePoint) == U_SPACE_SEPARATOR;
}

std::vector<std::u16string> termsOf(std::string_view query)
{
    const std::u16string units = toUtf16(query).units;
    std::vector<std::u16string> terms;
    std::u16string term;
    std::size_t index = 0;
    while (index < units.size()) {
        UChar32 codePoint;
        U16_NEXT(units.data(), index, units.size(), codePoint);
        if (separatesTerms(codePoint)) {
            if (!term.empty())
                terms.push_back(std::move(term));
            term.clear();
        } else if (U_IS_BMP(codePoint)) {
            term.push_back(static_cast<char16_t>(codePoint));
        } else {
            term.push_back(static_cast<char16_t>(U16_LEAD(codePoint)));
            term.push_back(static_cast<char16_t>(U16_TRAIL(codePoint)));
        }
    }
    if (!term.empty())
        terms.push_back(std::move(term));
    return terms;
}

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
struct SearchCloser {
    void operator()(UStringSearch* search) const { usearch_close(search); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;
using StringSearch = std::unique_ptr<UStringSearch, SearchCloser>;

// The root collator: no locale's tailoring, case ignored, accents kept.
Collator caseInsensitiveCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    Collator collator(ucol_open("", &status));
    if (U_FAILURE(status))
        return nullptr;
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    return U_SUCCESS(status) ? std::move(collator) : nullptr;
}

// Appends every occurrence of the term, left to right, each search resuming
// at the end of the previous occurrence.
void collectOccurrences(const std::u16string& term, const Utf16Text& text, UCollator* collator,
    std::vector<TextRange>& ranges)
{
    UErrorCode status = U_ZERO_ERROR;
    StringSearch search(usearch_openFromCollator(term.data(), static_cast<int32_t>(term.size()),
        text.units.data(), static_cast<int32_t>(text.units.size()), collator, nullptr, &status));
    // A term made only of characters that collation ignores cannot be searched.
    if (U_FAILURE(status))
        return;
    const auto end = static_cast<int32_t>(text.units.size());
    int32_t start = 0;
    while (start <= end) {
        const int32_t found = usearch_following(search.get(), start, &status);
        if (U_FAILURE(status) || found == USEARCH_DONE)
            return;
        const int32_t length = usearch_getMatchedLength(search.get());
        if (length > 0)
            ranges.push_back({text.byteOffsets[found], text.byteOffsets[found + length]});
        // An empty match must still move the scan on.
        start = found + std::max(length, 1);
    }
}

} // namespace

std::vector<TextRange> TextHighlighter::highlightRanges(std::string_view text, std::string_view query)
{
    const std::vector<std::u16string> terms = termsOf(query);
    if (terms.empty() || text.empty() || text.size() >= INT32_MAX / 2)
        return {};

    const Collator collator = caseInsensitiveCollator();
    if (!collator)
        return {};
    const Utf16Text searched = toUtf16(text);

    std::vector<TextRange> ranges;
    for (const std::u16string& term : terms)
        collectOccurrences(term, searched, collator.get(), ranges);

    std::stable_sort(ranges.begin(), ranges.end(),
        [](const TextRange& a, const TextRange& b) { return a.lowerBound < b.lowerBound; });
    return merge(ranges, text);
}

std::vector<TextRange> TextHighlighter::merge(const std::vector<TextRange>& sorted, std::string_view)
{
    std::vector<TextRange> merged;
    for (const TextRange& range : sorted) {
        if (!merged.empty() && merged.back().upperBound >= range.lowerBound)
            merged.back().upperBound = std::max(merged.back().upperBound, range.upperBound);
        else
            merged.push_back(range);
    }
    return merged;
}

} // namespace kastorel
