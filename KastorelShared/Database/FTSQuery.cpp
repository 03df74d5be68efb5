// Cleaning a user's search words into an FTS5 expression that can hold no
// operator: each word becomes one quoted string, and FTS5 joins
// consecutive strings with AND.
#include "Database/DatabaseManager.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

namespace kastorel {

namespace {

// Deleted from every word; the quotation mark among them is what makes
// quoting each word safe.
constexpr std::string_view ftsSpecial = "\"*()+^-:{}!";

// A NUL would end the expression early for FTS5's parser, leaving an
// unterminated string; it separates words like a tab.
bool isWordSeparator(UChar32 character)
{
    return character == 0x00 || character == 0x09 || u_charType(character) == U_SPACE_SEPARATOR;
}

std::vector<std::string_view> splitAtSeparators(std::string_view query)
{
    std::vector<std::string_view> pieces;
    const auto* bytes = reinterpret_cast<const uint8_t*>(query.data());
    int32_t length = static_cast<int32_t>(query.size());
    int32_t pieceStart = 0;
    int32_t position = 0;
    while (position < length) {
        int32_t characterStart = position;
        UChar32 character;
        U8_NEXT(bytes, position, length, character);
        // Bytes that are not UTF-8 (character < 0) stay part of the word.
        if (character >= 0 && isWordSeparator(character)) {
            pieces.push_back(query.substr(pieceStart, characterStart - pieceStart));
            pieceStart = position;
        }
    }
    pieces.push_back(query.substr(pieceStart));
    return pieces;
}

} // namespace

std::optional<std::string> DatabaseManager::sanitizeFTSQuery(std::string_view query)
{
    std::string expression;
    for (std::string_view piece : splitAtSeparators(query)) {
        std::string word;
        for (char c : piece) {
            if (ftsSpecial.find(c) == std::string_view::npos)
                word += c;
        }
        if (word.empty())
            continue;
        if (!expression.empty())
            expression += ' ';
        expression += '"' + word + '"';
    }
    if (expression.empty())
        return std::nullopt;
    return expression;
}

} // namespace kastorel
