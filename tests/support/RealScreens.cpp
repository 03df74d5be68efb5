// The fixtures sit beside the script that drew them, in the source tree.
#include "support/RealScreens.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kastorel::testing {

namespace {

// Both files of a screen share its name and differ only by extension. They live under the source
// tree path that the KASTOREL_SOURCE_DIR macro supplies.
std::string fixturePath(const std::string& name, const char* extension)
{
    return std::string(KASTOREL_SOURCE_DIR) + "/tests/support/real-screens/" + name + extension;
}

} // namespace

// Each name needs both a .png and a .txt in the fixture folder.
std::vector<std::string> realScreenNames()
{
    return { "xterm_saffron", "xterm_fixed", "xterm_fixed_small", "xterm_dejavu_small", "xfce4_terminal",
        "terminal_and_editor", "mousepad", "mousepad_small", "chromium_light", "chromium_light_small", "chromium_dark",
        "chromium_dark_small", "zenity_forms_filled", "zenity_forms_small", "zenity_dialogs_small" };
}

std::string realScreenImagePath(const std::string& name)
{
    return fixturePath(name, ".png");
}

// The .txt file is read whole and split by wordsOf into the expected words. The PNG goes through
// imageFromFile, which throws its own runtime_error if it cannot be read.
CorpusScreen realScreen(const std::string& name)
{
    std::ifstream truth(fixturePath(name, ".txt"));
    if (!truth)
        throw std::runtime_error("no text for the screen " + name);
    std::ostringstream text;
    text << truth.rdbuf();
    return { name, imageFromFile(realScreenImagePath(name)), wordsOf(text.str()) };
}

} // namespace kastorel::testing
