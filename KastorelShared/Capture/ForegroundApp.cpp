// From an executable's path to the application's name. Splitting walks
// user-perceived characters (grapheme clusters), so that "/" followed by a
// combining mark, which renders as one character, stays inside its component.
#include "Capture/ForegroundApp.h"

#include "Platform/ForegroundExecutable.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <memory>
#include <variant>

namespace kastorel {

namespace {

bool isSeparator(const icu::UnicodeString& text, std::int32_t start, std::int32_t end)
{
    if (end - start != 1)
        return false;
    const char16_t unit = text.charAt(start);
    return unit == u'/' || unit == u'\\';
}

std::string lastComponent(const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        characters.reset();
    else
        characters->setText(text);

    // Without ICU's break data every code unit is its own character.
    auto nextBoundary = [&](std::int32_t from) {
        if (characters)
            return characters->following(from);
        return from < text.length() ? from + 1 : std::int32_t(icu::BreakIterator::DONE);
    };

    std::int32_t lastStart = -1;
    std::int32_t lastEnd = -1;
    std::int32_t componentStart = 0;
    auto closeComponent = [&](std::int32_t end) {
        if (end > componentStart) {
            lastStart = componentStart;
            lastEnd = end;
        }
    };
    for (std::int32_t start = 0, end; start < text.length(); start = end) {
        end = nextBoundary(start);
        if (end == icu::BreakIterator::DONE)
            end = text.length();
        if (isSeparator(text, start, end)) {
            closeComponent(start);
            componentStart = end;
        }
    }
    closeComponent(text.length());

    std::string name;
    if (lastStart < 0)
        return text.toUTF8String(name);
    return text.tempSubStringBetween(lastStart, lastEnd).toUTF8String(name);
}

} // namespace

std::string appNameFromExecutablePath(std::string_view utf8Path)
{
    // Ill-formed sequences become U+FFFD here.
    return lastComponent(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8Path.data(), std::int32_t(utf8Path.size()))));
}

std::string appNameFromExecutablePath(std::u16string_view utf16Path)
{
    icu::UnicodeString text;
    for (std::size_t i = 0; i < utf16Path.size(); ++i) {
        const char16_t unit = utf16Path[i];
        if (U16_IS_LEAD(unit) && i + 1 < utf16Path.size() && U16_IS_TRAIL(utf16Path[i + 1])) {
            text.append(unit).append(utf16Path[++i]);
        } else if (U16_IS_SURROGATE(unit)) {
            text.append(char16_t(0xFFFD));
        } else {
            text.append(unit);
        }
    }
    return lastComponent(text);
}

std::optional<std::string> foregroundAppName()
{
    const auto path = foregroundExecutablePath();
    if (!path)
        return std::nullopt;
    return std::visit([](const auto& text) { return appNameFromExecutablePath(text); }, *path);
}

} // namespace kastorel
