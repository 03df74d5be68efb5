// The menu's "Open Kastorel": the newest captures written into the timeline
// page, shown in the timeline window.
#pragma once

namespace kastorel {

class Engine;

// Runs on the icon's thread. Loads the newest captures (an empty page when
// the store fails), writes the page file and hands its URL to the window,
// which shows itself on its own thread; the call does not wait for it.
void openTimeline(const Engine& engine);

} // namespace kastorel
