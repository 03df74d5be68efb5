// Terms are matched on a caseless canonical key: the text decomposed (NFD),
// each code point given its simple case folding, and decomposed again, so
// that letters differing only in case, and a precomposed letter and the same
// letter with combining marks, give one key. Nothing else is looked past:
// a soft hyphen, a zero-width or control character, a fullwidth form, a
// superscript, a ligature or another script's digit stays a character of its
// own, which a collation-based search would have ignored or equated. Simple
// folding keeps each letter one letter ("ß" does not become "ss", nor "ﬁ"
// "fi").
//
// The key is built piece by piece: a piece is one code point that starts a
// decomposition and the combining marks after it. Pieces never influence one
// another's key, so the key of the whole text is the keys of its pieces in a
// row, and each piece leads back to its bytes in the UTF-8 text. A match must
// begin and end where pieces meet: "e" never matches half of "é".
#include "TextHighlighter.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <string>

namespace kastorel {

namespace {

constexpr std::size_t notAPieceBoundary = SIZE_MAX;

// The caseless canonical key of a UTF-8 text. byteAt[i] is the byte offset in
// the text at which the piece starting at key position i starts, or
// notAPieceBoundary inside a piece; one more entry holds the text's length.
struct CaselessKey {
    std::u32string key;
    std::vector<std::size_t> byteAt;
};

void appendCodePoints(std::u32string& out, const icu::UnicodeString& text)
{
    for (int32_t index = 0; index < text.length();) {
        const UChar32 codePoint = text.char32At(index);
        out.push_back(static_cast<char32_t>(codePoint));
        index += U16_LENGTH(codePoint);
    }
}

// NFD, simple case folding, NFD again: folding can give a character that
// decomposes ("ẞ" to "ß" does not, but a capital with a precomposed lower
// case does) or a mark that must be reordered.
void appendPieceKey(std::u32string& out, const icu::UnicodeString& piece, const icu::Normalizer2& nfd)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = nfd.normalize(piece, status);
    icu::UnicodeString folded;
    for (int32_t index = 0; U_SUCCESS(status) && index < decomposed.length();) {
        const UChar32 codePoint = decomposed.char32At(index);
        folded.append(u_foldCase(codePoint, U_FOLD_CASE_DEFAULT));
        index += U16_LENGTH(codePoint);
    }
    const icu::UnicodeString key = nfd.normalize(folded, status);
    // Should ICU fail, the piece stands for itself and still matches itself.
    appendCodePoints(out, U_SUCCESS(status) ? key : piece);
}

CaselessKey caselessKey(std::string_view text, const icu::Normalizer2& nfd)
{
    CaselessKey result;
    result.key.reserve(text.size());
    result.byteAt.reserve(text.size() + 1);
    icu::UnicodeString piece;
    auto endPiece = [&]() {
        if (piece.isEmpty())
            return;
        appendPieceKey(result.key, piece, nfd);
        result.byteAt.resize(result.key.size(), notAPieceBoundary);
        piece.remove();
    };

    const auto length = static_cast<int64_t>(text.size());
    for (int64_t index = 0; index < length;) {
        const auto start = static_cast<std::size_t>(index);
        UChar32 codePoint;
        U8_NEXT(text.data(), index, length, codePoint);
        // Bytes that are not UTF-8 stand as U+FFFD, so no input stops the search.
        if (codePoint < 0)
            codePoint = 0xFFFD;
        if (piece.isEmpty() || nfd.hasBoundaryBefore(codePoint)) {
            endPiece();
            result.byteAt.push_back(start);
        }
        piece.append(codePoint);
    }
    endPiece();
    result.byteAt.push_back(text.size());
    return result;
}

bool separatesTerms(UChar32 codePoint)
{
    return codePoint == u'\t' || u_charType(codePoint) == U_SPACE_SEPARATOR;
}

// The query's terms as UTF-8 stretches of it, empty ones dropped.
std::vector<std::string_view> termsOf(std::string_view query)
{
    std::vector<std::string_view> terms;
    const auto length = static_cast<int64_t>(query.size());
    int64_t termStart = 0;
    for (int64_t index = 0; index < length;) {
        const int64_t start = index;
        UChar32 codePoint;
        U8_NEXT(query.data(), index, length, codePoint);
        if (codePoint >= 0 && separatesTerms(codePoint)) {
            if (start > termStart)
                terms.push_back(query.substr(termStart, start - termStart));
            termStart = index;
        }
    }
    if (length > termStart)
        terms.push_back(query.substr(termStart));
    return terms;
}

// Appends every occurrence of the term, left to right, each search resuming
// at the end of the previous occurrence.
void collectOccurrences(const std::u32string& term, const CaselessKey& text, std::vector<TextRange>& ranges)
{
    // A key is never empty for a term that is not, but an empty one would match
    // everywhere without moving on.
    if (term.empty())
        return;
    std::size_t from = 0;
    for (;;) {
        const std::size_t found = text.key.find(term, from);
        if (found == std::u32string::npos)
            return;
        const std::size_t end = found + term.size();
        if (text.byteAt[found] == notAPieceBoundary || text.byteAt[end] == notAPieceBoundary) {
            from = found + 1;
            continue;
        }
        ranges.push_back({text.byteAt[found], text.byteAt[end]});
        from = end;
    }
}

} // namespace

std::vector<TextRange> TextHighlighter::highlightRanges(std::string_view text, std::string_view query)
{
    const std::vector<std::string_view> terms = termsOf(query);
    if (terms.empty() || text.empty())
        return {};

    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status))
        return {};
    const CaselessKey searched = caselessKey(text, *nfd);

    std::vector<TextRange> ranges;
    for (std::string_view term : terms)
        collectOccurrences(caselessKey(term, *nfd).key, searched, ranges);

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
