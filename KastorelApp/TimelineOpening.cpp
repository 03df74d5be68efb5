// Opening the timeline: model, page file, window.
#include "TimelineOpening.h"

#include "Engine.h"
#include "Timeline/TimelineHTML.h"
#include "WideText.h"
#include "cwebview.h"

#include <cstdint>

namespace kastorel {

void openTimeline(const Engine& engine)
{
    engine.timelineModel()->loadRecent();
    // The URL comes back also when the page could not be written.
    const std::string url = TimelineHTML::write(engine.timelineModel()->captures(), engine.storageDir());
    const std::u16string title = wideZ("Kastorel");
    const std::u16string wideURL = wideZ(url);
    ks_webview_open(reinterpret_cast<const uint16_t*>(title.c_str()), reinterpret_cast<const uint16_t*>(wideURL.c_str()));
}

} // namespace kastorel
