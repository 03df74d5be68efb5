// The Win32 tray with a real engine behind it: the icon's callback opens the
// menu, which is read back as Windows shows it (ids, texts, check marks) and
// closed again; posted command ids change the settings in the registry; and
// when the shell starts again the icon comes back and a click on it, in
// wine's notification area, still opens the menu.
//
// The tray runs its message loop on this thread. A thread timer drives each
// test's steps from inside that loop, one step a tick (a step that waits for
// something takes as many ticks as it needs), and the last step ends the
// loop. The menu is read from a hook on this thread as its owner
// window is told the menu is about to show.
#include "Tray/WindowsTray.h"

#include "Capture/WindowsHandle.h"
#include "Engine.h"
#include "Platform/PerUserFolders.h"
#include "Settings/AppSettings.h"
#include "Settings/RegistrySettingsStore.h"
#include "WineTray.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace kastorel;
using namespace kastorel::testing;

namespace {

constexpr UINT kIconId = 1;
constexpr UINT kIconCallback = WM_USER + 1;

struct ShownItem {
    UINT id = 0;
    std::wstring text;
    bool separator = false;
    bool checked = false;

    bool operator==(const ShownItem&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShownItem& item)
{
    if (item.separator)
        return out << "----";
    return out << item.id << " " << std::string(item.text.begin(), item.text.end()) << (item.checked ? " [x]" : "");
}

// What one run of the tray saw.
struct Observed {
    std::vector<std::vector<ShownItem>> menus;
    bool inMenu = false;
};

Observed observed;
std::vector<std::function<void(HWND)>> steps;
std::size_t nextStep = 0;
// Set by a waiting step: the steps after it wait until it holds, or until
// so many ticks have passed that it never will.
std::function<bool()> awaited;
int ticksAwaited = 0;
constexpr int kMostTicksAwaited = 3000;

std::vector<ShownItem> readMenu(HMENU menu)
{
    std::vector<ShownItem> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] {};
        MENUITEMINFOW info {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 127;
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        ShownItem item;
        item.id = info.wID;
        item.separator = (info.fType & MFT_SEPARATOR) != 0;
        item.text = item.separator ? L"" : text;
        item.checked = (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0;
        items.push_back(item);
    }
    return items;
}

LRESULT CALLBACK watchMenus(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (message->message == WM_ENTERMENULOOP)
            observed.inMenu = true;
        else if (message->message == WM_EXITMENULOOP)
            observed.inMenu = false;
        else if (message->message == WM_INITMENUPOPUP) {
            observed.menus.push_back(readMenu(reinterpret_cast<HMENU>(message->wParam)));
            EndMenu();
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The tray's window of this process (a test program of another process may
// have one too).
HWND trayWindow()
{
    for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, L"KSTrayClass", L"KSTrayClass"));) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == GetCurrentProcessId())
            return window;
    }
    return nullptr;
}

void CALLBACK runNextStep(HWND, UINT, UINT_PTR, DWORD)
{
    // A step waits while a menu is up; posted messages come before timers,
    // so everything the last step posted has been handled.
    if (observed.inMenu || nextStep >= steps.size())
        return;
    if (awaited) {
        if (!awaited() && ++ticksAwaited < kMostTicksAwaited)
            return;
        awaited = nullptr;
    }
    const HWND tray = trayWindow();
    if (!tray) {
        PostQuitMessage(0);
        return;
    }
    steps[nextStep++](tray);
}

std::shared_ptr<Engine> sharedEngine()
{
    // Never destroyed: its capture loop runs until the process ends.
    static auto* engine = new std::shared_ptr<Engine>(std::make_shared<Engine>());
    return *engine;
}

// Runs the tray's loop through the given steps, then ends it.
void runTray(std::vector<std::function<void(HWND)>> script)
{
    observed = {};
    steps = std::move(script);
    steps.push_back([](HWND) { PostQuitMessage(0); });
    nextStep = 0;
    awaited = nullptr;

    const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, watchMenus, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
    const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, runNextStep);
    WindowsTray tray(sharedEngine());
    tray.run();
    KillTimer(nullptr, timer);
    UnhookWindowsHookEx(hook);

    // The class and the window outlive run() in the program; a test needs a
    // fresh pair for the next run.
    if (const HWND window = trayWindow())
        DestroyWindow(window);
    UnregisterClassW(L"KSTrayClass", GetModuleHandleW(nullptr));
    EXPECT_EQ(nextStep, steps.size()) << "the tray's loop ended before the test's steps";
}

std::function<void(HWND)> post(UINT message, WPARAM wParam, LPARAM lParam)
{
    return [=](HWND tray) { PostMessageW(tray, message, wParam, lParam); };
}

// A step after which the next ones wait until `condition` holds.
std::function<void(HWND)> until(std::function<bool()> condition)
{
    return [condition = std::move(condition)](HWND) {
        awaited = condition;
        ticksAwaited = 0;
    };
}

std::vector<ShownItem> expectedMenu(std::optional<int> interval, bool ocr, std::optional<int> keep)
{
    auto choice = [](UINT id, const wchar_t* text, bool checked) { return ShownItem { id, text, false, checked }; };
    const ShownItem separator { 0, L"", true, false };
    return {
        choice(1, L"Open Kastorel", false),
        separator,
        choice(10, L"Interval: 5s", interval == 5),
        choice(11, L"Interval: 10s", interval == 10),
        choice(12, L"Interval: 30s", interval == 30),
        choice(13, L"Interval: 60s", interval == 60),
        separator,
        choice(3, L"OCR text capture", ocr),
        separator,
        choice(20, L"Keep: forever", keep == 0),
        choice(21, L"Keep: 7 days", keep == 7),
        choice(22, L"Keep: 30 days", keep == 30),
        choice(23, L"Keep: 90 days", keep == 90),
        separator,
        choice(2, L"Quit", false),
    };
}

class WindowsTrayTest : public ::testing::Test {
protected:
    void SetUp() override { settings = sharedEngine()->settings(); }

    std::shared_ptr<AppSettings> settings;
};

} // namespace

TEST_F(WindowsTrayTest, EitherButtonOpensTheMenuWithTheMarksOfTheSettings)
{
    struct State {
        std::int64_t interval;
        bool ocr;
        std::optional<std::int64_t> retention;
        // What the marks show.
        std::optional<int> checkedInterval;
        std::optional<int> checkedKeep;
    };
    for (const State& state : {
             State { 30, true, 7, 30, 7 },
             State { 7, false, std::nullopt, std::nullopt, 0 },
             State { 60, true, 0, 60, 0 },
             State { 5, false, 45, 5, std::nullopt },
         }) {
        settings->setCaptureInterval(state.interval);
        settings->setOcrEnabled(state.ocr);
        settings->setRetentionDays(state.retention);
        runTray({ post(kIconCallback, 1, WM_RBUTTONUP), post(kIconCallback, 1, WM_LBUTTONUP) });
        const auto expected = expectedMenu(state.checkedInterval, state.ocr, state.checkedKeep);
        ASSERT_EQ(observed.menus.size(), 2u) << state.interval;
        EXPECT_EQ(observed.menus[0], expected) << state.interval;
        EXPECT_EQ(observed.menus[1], expected) << state.interval;
    }
}

TEST_F(WindowsTrayTest, OtherNotificationsFromTheIconOpenNoMenu)
{
    runTray({ post(kIconCallback, 1, WM_MOUSEMOVE), post(kIconCallback, 1, WM_RBUTTONDOWN),
        post(kIconCallback, 1, WM_LBUTTONDBLCLK), post(kIconCallback, 1, WM_CONTEXTMENU) });
    EXPECT_TRUE(observed.menus.empty());
}

TEST_F(WindowsTrayTest, PostedCommandIdsChangeTheSettingsInTheRegistry)
{
    // The program's own store, read apart from the engine's settings object.
    const auto registry = RegistrySettingsStore::open(kApplicationIdentifier);
    settings->setCaptureInterval(10);
    settings->setOcrEnabled(true);
    settings->setRetentionDays(30);

    struct Step {
        int id;
        std::function<void()> check;
    };
    const std::vector<Step> table {
        { 10, [&] { EXPECT_EQ(registry->read("captureInterval"), nlohmann::json(5)); } },
        { 13, [&] { EXPECT_EQ(registry->read("captureInterval"), nlohmann::json(60)); } },
        { 12, [&] { EXPECT_EQ(registry->read("captureInterval"), nlohmann::json(30)); } },
        { 11, [&] { EXPECT_EQ(registry->read("captureInterval"), nlohmann::json(10)); } },
        { 3, [&] { EXPECT_EQ(registry->read("ocrEnabled"), nlohmann::json(false)); } },
        { 3, [&] { EXPECT_EQ(registry->read("ocrEnabled"), nlohmann::json(true)); } },
        { 21, [&] { EXPECT_EQ(registry->read("retentionDays"), nlohmann::json(7)); } },
        { 23, [&] { EXPECT_EQ(registry->read("retentionDays"), nlohmann::json(90)); } },
        { 22, [&] { EXPECT_EQ(registry->read("retentionDays"), nlohmann::json(30)); } },
        // Forever removes the value rather than storing 0.
        { 20, [&] { EXPECT_FALSE(registry->read("retentionDays")); } },
    };
    std::vector<std::function<void(HWND)>> script;
    for (const Step& step : table) {
        script.push_back(post(WM_COMMAND, WPARAM(step.id), 0));
        script.push_back([&step](HWND) { step.check(); });
    }
    runTray(std::move(script));
}

TEST_F(WindowsTrayTest, IdsWithoutACommandChangeNothing)
{
    settings->setCaptureInterval(30);
    settings->setOcrEnabled(false);
    settings->setRetentionDays(7);
    std::vector<std::function<void(HWND)>> script;
    for (int id : { 0, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 24, 100, 0xFFFF })
        script.push_back(post(WM_COMMAND, WPARAM(id), 0));
    // The high word (the notification code) does not take part.
    script.push_back(post(WM_COMMAND, MAKEWPARAM(4, 12), 0));
    runTray(std::move(script));
    EXPECT_EQ(settings->captureInterval(), 30);
    EXPECT_FALSE(settings->ocrEnabled());
    EXPECT_EQ(settings->retentionDays(), std::optional<std::int64_t>(7));
}

TEST_F(WindowsTrayTest, WhenTheShellStartsAgainTheIconComesBackAndItsClickOpensTheMenu)
{
    settings->setCaptureInterval(60);
    settings->setOcrEnabled(false);
    settings->setRetentionDays(90);
    bool shownAtStart = false;
    bool goneWithTheShell = false;
    bool backWithTheShell = false;
    runTray({
        [&](HWND tray) { shownAtStart = shellHoldsIcon(tray, kIconId); },
        // The shell ends and forgets the icon...
        [&](HWND tray) { goneWithTheShell = shellForgetsIcon(tray, kIconId) && !shellHoldsIcon(tray, kIconId); },
        // ...and, started again, tells every program so, as it does, by a
        // broadcast.
        [](HWND) { PostMessageW(HWND_BROADCAST, taskbarCreatedMessage(), 0, 0); },
        [&](HWND tray) { backWithTheShell = shellHoldsIcon(tray, kIconId); },
        // The user clicks the icon the shell now shows.
        [](HWND) { clickEveryWineTrayIcon(WM_RBUTTONUP); },
        until([] { return !observed.menus.empty(); }),
    });
    EXPECT_TRUE(shownAtStart);
    EXPECT_TRUE(goneWithTheShell);
    EXPECT_TRUE(backWithTheShell);
    ASSERT_EQ(observed.menus.size(), 1u);
    EXPECT_EQ(observed.menus[0], expectedMenu(60, false, 90));
}

TEST_F(WindowsTrayTest, TheStorageFolderLiesBelowTheLocalApplicationDataFolder)
{
    const auto base = perUserApplicationDataFolder();
    ASSERT_TRUE(base);
    EXPECT_EQ(sharedEngine()->storageDir(), *base / "org.kastorel.Kastorel");
    EXPECT_TRUE(std::filesystem::is_directory(sharedEngine()->storageDir()));
    EXPECT_TRUE(std::filesystem::exists(sharedEngine()->storageDir() / "captures.sqlite"));
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // The engine's capture loop is still running: end without unwinding it.
    std::fflush(nullptr);
    std::_Exit(status);
}
