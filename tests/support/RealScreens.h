// Screens that real programs drew (terminals, an editor, a browser, GTK
// forms and dialogs in windows on a dark desktop), kept as PNG files with
// the text each was made to show (real-screens/, and the script there that
// draws them again). The recogniser's tests check each kind is read, and its
// benchmark measures it beside the drawn corpus.
#pragma once

#include "support/ScreenCorpus.h"

#include <string>
#include <vector>

namespace kastorel::testing {

// The names of the screens, in a fixed order.
std::vector<std::string> realScreenNames();

// The PNG file of the screen of that name.
std::string realScreenImagePath(const std::string& name);

// The screen of that name: the monitor's frame as the program captures it,
// and every word of the text the programs were made to draw. Throws
// std::runtime_error when its files cannot be read.
CorpusScreen realScreen(const std::string& name);

} // namespace kastorel::testing
