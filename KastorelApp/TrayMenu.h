// The notification-area icon's menu, independent of how a platform shows it:
// the items with their ids, texts and check marks, read from the settings at
// the moment the menu is built, and the commands its items run.
#pragma once

#include "Settings/AppSettings.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kastorel {

// The command ids are the items' ids; no item uses 4 to 9 or 14 to 19.
namespace MenuCommand {
inline constexpr int openTimeline = 1;
inline constexpr int quit = 2;
inline constexpr int toggleOCR = 3;
inline constexpr int interval5Seconds = 10;
inline constexpr int interval10Seconds = 11;
inline constexpr int interval30Seconds = 12;
inline constexpr int interval60Seconds = 13;
inline constexpr int keepForever = 20;
inline constexpr int keep7Days = 21;
inline constexpr int keep30Days = 22;
inline constexpr int keep90Days = 23;
} // namespace MenuCommand

struct TrayMenuItem {
    enum class Kind {
        action, // runs its command, never shows a mark
        checkmark, // a choice that shows whether it is the current one
        separator,
    };

    Kind kind = Kind::action;
    int id = 0; // the command id; 0 for a separator
    std::string text;
    bool checked = false;

    bool operator==(const TrayMenuItem&) const = default;
};

class TrayMenu {
public:
    // Without settings (no engine behind the icon) the menu has no items and
    // every command does nothing. Quit calls `quit`, which in the program is
    // quitProcess(). An interval chosen is written and then told to
    // `intervalChanged`, which in the program wakes the sleeping capture
    // loop so that the new interval counts at once.
    TrayMenu(std::shared_ptr<AppSettings> settings, std::function<void()> openTimeline,
        std::function<void()> quit, std::function<void()> intervalChanged = {});

    // The menu as it stands now: each setting is read once, just before the
    // first item that shows it, so one build never mixes two readings.
    std::vector<TrayMenuItem> items() const;

    // Runs the command of a chosen item; an id without a command does nothing.
    void handleCommand(int id) const;

private:
    std::shared_ptr<AppSettings> m_settings;
    std::function<void()> m_openTimeline;
    std::function<void()> m_quit;
    std::function<void()> m_intervalChanged;
};

} // namespace kastorel
