// Opening the timeline: model, page file, window.
#include "TimelineOpening.h"

#include "Engine.h"
#include "Timeline/TimelineHTML.h"
#include "cwebview.h"

#include <unicode/unistr.h>

#include <cstdint>

namespace kastorel {

namespace {

// The window bridge takes NUL-terminated UTF-16.
std::u16string utf16(std::string_view utf8)
{
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

} // namespace

void openTimeline(const Engine& engine)
{
    engine.timelineModel()->loadRecent();
    // The URL comes back also when the page could not be written.
    const std::string url = TimelineHTML::write(engine.timelineModel()->captures(), engine.storageDir());
    const std::u16string title = u"Kastorel";
    const std::u16string wideURL = utf16(url);
    ks_webview_open(reinterpret_cast<const uint16_t*>(title.c_str()), reinterpret_cast<const uint16_t*>(wideURL.c_str()));
}

} // namespace kastorel
