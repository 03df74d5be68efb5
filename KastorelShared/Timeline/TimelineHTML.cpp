// Page generation: captures to rows, rows to JSON, JSON into the template's
// data slot. The JSON sits inside a <script> element, where "</script>" in
// any recognised text would end the script early; every "<" is therefore
// written as the JSON escape \u003c, which reads back as the same string.
#include "Timeline/TimelineHTML.h"

#include "FileURL.h"
#include "Platform/AtomicFile.h"
#include "Platform/PerUserFolders.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <system_error>

namespace kastorel {

namespace {

// White space and line breaks in the Unicode sense.
bool isBlank(UChar32 codePoint)
{
    switch (codePoint) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return codePoint >= 0 && u_charType(codePoint) == U_SPACE_SEPARATOR;
    }
}

std::string trimmed(const std::optional<std::string>& text)
{
    if (!text)
        return {};
    const std::string& s = *text;
    if (s.size() > INT32_MAX)
        return s;
    const auto length = static_cast<int32_t>(s.size());

    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 codePoint;
        U8_NEXT(s.data(), next, length, codePoint);
        if (!isBlank(codePoint))
            break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 codePoint;
        U8_PREV(s.data(), begin, previous, codePoint);
        if (!isBlank(codePoint))
            break;
        end = previous;
    }
    return s.substr(begin, end - begin);
}

double secondsSince1970(Timestamp time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// The text with each ill-formed UTF-8 sequence written as U+FFFD.
std::u8string wellFormedUTF8(const std::string& text)
{
    std::u8string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (int32_t index = 0; index < length;) {
        UChar32 codePoint;
        U8_NEXT(bytes, index, length, codePoint);
        if (codePoint < 0)
            codePoint = 0xFFFD;
        char8_t encoded[U8_MAX_LENGTH];
        int32_t size = 0;
        U8_APPEND_UNSAFE(encoded, size, codePoint);
        result.append(encoded, static_cast<std::size_t>(size));
    }
    return result;
}

// The stored path is UTF-8 text on every platform (a path's narrow text on
// Windows is the system code page). Where file names are bytes, every byte
// is kept, so the URL still names the file; where they are UTF-16 text, a
// byte that is not UTF-8 names no file, and the row keeps its place with
// U+FFFD in the name instead of failing the whole page.
std::filesystem::path pathFromUTF8(const std::string& text)
{
    try {
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    } catch (const std::system_error&) {
        return std::filesystem::path(wellFormedUTF8(text));
    }
}

std::string imageURL(const Capture& capture, const std::filesystem::path& storageDir)
{
    // Imported records name the archive's image by its full path.
    const std::filesystem::path imagePath = pathFromUTF8(capture.imagePath);
    return fileURL(imagePath.is_absolute() ? imagePath : storageDir / imagePath);
}

std::string rowsAsJSON(const std::vector<Capture>& captures, const std::filesystem::path& storageDir)
{
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const Capture& capture : captures) {
        rows.push_back({
            {"ts", secondsSince1970(capture.capturedAt)},
            {"img", imageURL(capture, storageDir)},
            {"text", trimmed(capture.ocrText)},
            {"ai", trimmed(capture.aiSummary)},
        });
    }
    // Recognised or imported text may hold bytes that are not UTF-8. Each
    // ill-formed sequence is written as U+FFFD (as a browser decodes it), so
    // one such record still shows, and so do all the others. The image URLs
    // are plain ASCII already: a path's bytes are percent-encoded.
    return rows.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string withoutLessThan(const std::string& json)
{
    std::string escaped;
    escaped.reserve(json.size());
    for (char c : json) {
        if (c == '<')
            escaped += "\\u003c";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

std::string TimelineHTML::render(const std::vector<Capture>& captures, const std::filesystem::path& storageDir)
{
    const std::string_view page = pageTemplate();
    const std::size_t slot = page.find(dataPlaceholder);
    std::string result(page.substr(0, slot));
    result += withoutLessThan(rowsAsJSON(captures, storageDir));
    result += page.substr(slot + dataPlaceholder.size());
    return result;
}

std::string TimelineHTML::write(const std::vector<Capture>& captures, const std::filesystem::path& storageDir)
{
    const std::filesystem::path file = pageFile();
    // A failed write leaves the earlier page, or none, for the window to show.
    replaceFileAtomically(file, render(captures, storageDir));
    return fileURL(file);
}

std::filesystem::path TimelineHTML::pageFile()
{
    return perUserFallbackFolder() / pageFileName;
}

} // namespace kastorel
