// The menu's table and its commands. Both are driven by the same choice
// tables, so an item and the command behind it cannot drift apart.
#include "TrayMenu.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kastorel {

namespace {

// One item of a group of choices and the value it stands for.
struct Choice {
    int id;
    std::int64_t value;
    const char* text;
};

constexpr std::array<Choice, 4> kIntervalChoices { {
    { MenuCommand::interval5Seconds, 5, "Interval: 5s" },
    { MenuCommand::interval10Seconds, 10, "Interval: 10s" },
    { MenuCommand::interval30Seconds, 30, "Interval: 30s" },
    { MenuCommand::interval60Seconds, 60, "Interval: 60s" },
} };

// Days; 0 stands for "forever": choosing it removes the stored value, and an
// absent value or a stored 0 both show as forever.
constexpr std::array<Choice, 4> kRetentionChoices { {
    { MenuCommand::keepForever, 0, "Keep: forever" },
    { MenuCommand::keep7Days, 7, "Keep: 7 days" },
    { MenuCommand::keep30Days, 30, "Keep: 30 days" },
    { MenuCommand::keep90Days, 90, "Keep: 90 days" },
} };

TrayMenuItem action(int id, const char* text)
{
    return { TrayMenuItem::Kind::action, id, text, false };
}

TrayMenuItem checkmark(int id, const char* text, bool checked)
{
    return { TrayMenuItem::Kind::checkmark, id, text, checked };
}

TrayMenuItem separator()
{
    return { TrayMenuItem::Kind::separator, 0, {}, false };
}

} // namespace

TrayMenu::TrayMenu(std::shared_ptr<AppSettings> settings, std::function<void()> openTimeline,
    std::function<void()> quit, std::function<void()> intervalChanged)
    : m_settings(std::move(settings))
    , m_openTimeline(std::move(openTimeline))
    , m_quit(std::move(quit))
    , m_intervalChanged(std::move(intervalChanged))
{
}

std::vector<TrayMenuItem> TrayMenu::items() const
{
    if (!m_settings)
        return {};

    std::vector<TrayMenuItem> items;
    items.push_back(action(MenuCommand::openTimeline, "Open Kastorel"));
    items.push_back(separator());

    const std::int64_t interval = m_settings->captureInterval();
    for (const auto& choice : kIntervalChoices)
        items.push_back(checkmark(choice.id, choice.text, interval == choice.value));
    items.push_back(separator());

    items.push_back(checkmark(MenuCommand::toggleOCR, "OCR text capture", m_settings->ocrEnabled()));
    items.push_back(separator());

    const std::int64_t retention = m_settings->retentionDays().value_or(0);
    for (const auto& choice : kRetentionChoices)
        items.push_back(checkmark(choice.id, choice.text, retention == choice.value));
    items.push_back(separator());

    items.push_back(action(MenuCommand::quit, "Quit"));
    return items;
}

void TrayMenu::handleCommand(int id) const
{
    if (!m_settings)
        return;

    switch (id) {
    case MenuCommand::openTimeline:
        if (m_openTimeline)
            m_openTimeline();
        return;
    case MenuCommand::quit:
        if (m_quit)
            m_quit();
        return;
    case MenuCommand::toggleOCR:
        m_settings->setOcrEnabled(!m_settings->ocrEnabled());
        return;
    default:
        break;
    }

    for (const auto& choice : kIntervalChoices) {
        if (choice.id == id) {
            m_settings->setCaptureInterval(choice.value);
            if (m_intervalChanged)
                m_intervalChanged();
            return;
        }
    }
    for (const auto& choice : kRetentionChoices) {
        if (choice.id == id) {
            m_settings->setRetentionDays(choice.value == 0 ? std::nullopt : std::optional(choice.value));
            return;
        }
    }
}

} // namespace kastorel
