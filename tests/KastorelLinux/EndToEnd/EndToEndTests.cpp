// The whole program, started as a user starts it, in the private desktop of
// the test session: two monitors showing known text, a panel that hosts
// notification-area icons, HOME and the XDG folders of its own. The test
// waits for the captures, checks what the program stored, drives the icon's
// menu, opens the timeline and quits.
#include "ProgramSession.h"
#include "support/FakeDesktop.h"
#include "support/FakeNotificationServer.h"
#include "support/ProgramOutput.h"
#include "support/ScopedEnvironment.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#include "stb_image.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace kastorel::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// What each monitor shows: big, plain words that recognition reads surely.
struct MonitorText {
    int x;
    int y;
    const char* words;
};
constexpr MonitorText kLeftText { 120, 300, "Quarterly invoice overview" };
constexpr MonitorText kRightText { 2040, 300, "Lighthouse keeper schedule" };

// The X side of the desktop: known pictures on both monitors, and a window
// of this process that the desktop calls active.
class PaintedScreen {
public:
    PaintedScreen()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        // Windows of the program come and go while the test walks the
        // tree; a window gone meanwhile is no error here (Xlib's default
        // handler would end the test process).
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        paintRootWithText();
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        XChangeProperty(m_display, DefaultRootWindow(m_display), active, XA_WINDOW, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&m_window), 1);
        XSync(m_display, False);
    }

    ~PaintedScreen()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool ready() const { return m_display && m_painted; }

    // Whether a window titled `title` is mapped at the given size.
    bool showsWindow(const char* title, int width, int height)
    {
        return findMapped(DefaultRootWindow(m_display), title, width, height);
    }

private:
    void paintRootWithText()
    {
        const int width = DisplayWidth(m_display, DefaultScreen(m_display));
        const int height = DisplayHeight(m_display, DefaultScreen(m_display));
        // ImageMagick draws the text; the test only moves the pixels. A Q16
        // build writes 16-bit samples unless told to write 8.
        std::ostringstream command;
        command << "convert -size " << width << "x" << height
                << " xc:white -font DejaVu-Sans -pointsize 56 -fill black"
                << " -annotate +" << kLeftText.x << "+" << kLeftText.y << " '" << kLeftText.words << "'"
                << " -annotate +" << kRightText.x << "+" << kRightText.y << " '" << kRightText.words << "'"
                << " -depth 8 rgb:-";
        FILE* pipe = popen(command.str().c_str(), "r");
        if (!pipe)
            return;
        std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
        const size_t got = fread(rgb.data(), 1, rgb.size(), pipe);
        pclose(pipe);
        if (got != rgb.size())
            return;

        XImage* image = XCreateImage(m_display, DefaultVisual(m_display, DefaultScreen(m_display)), 24, ZPixmap, 0,
            nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                XPutPixel(image, x, y, (static_cast<unsigned long>(p[0]) << 16) | (p[1] << 8) | p[2]);
            }
        }
        // A background pixmap survives whatever later covers the root.
        Pixmap background = XCreatePixmap(m_display, DefaultRootWindow(m_display), static_cast<unsigned>(width),
            static_cast<unsigned>(height), 24);
        GC gc = XCreateGC(m_display, background, 0, nullptr);
        XPutImage(m_display, background, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
        XSetWindowBackgroundPixmap(m_display, DefaultRootWindow(m_display), background);
        XClearWindow(m_display, DefaultRootWindow(m_display));
        XFreeGC(m_display, gc);
        XFreePixmap(m_display, background);
        XDestroyImage(image);
        XSync(m_display, False);
        m_painted = true;
    }

    bool findMapped(Window window, const char* title, int width, int height)
    {
        XWindowAttributes attributes {};
        char* name = nullptr;
        if (XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable
            && XFetchName(m_display, window, &name) && name) {
            const bool matches = std::string(name) == title && attributes.width == width && attributes.height == height;
            XFree(name);
            if (matches)
                return true;
        }
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i)
            found = findMapped(children[i], title, width, height);
        if (children)
            XFree(children);
        return found;
    }

    Display* m_display;
    Window m_window = 0;
    bool m_painted = false;
};

struct StoredCapture {
    std::int64_t displayID;
    std::string imagePath;
    std::optional<std::string> appBundle;
    std::optional<std::string> ocrText;
};

// Reads the program's database as another tool would, read-only.
std::vector<StoredCapture> storedCaptures(const fs::path& database)
{
    std::vector<StoredCapture> rows;
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(database.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(connection, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection,
                "SELECT displayID, imagePath, appBundle, ocrText FROM captures ORDER BY id", -1, &statement, nullptr)
            == SQLITE_OK) {
            auto optionalText = [&](int column) -> std::optional<std::string> {
                if (sqlite3_column_type(statement, column) == SQLITE_NULL)
                    return std::nullopt;
                return reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            };
            while (sqlite3_step(statement) == SQLITE_ROW) {
                rows.push_back({ sqlite3_column_int64(statement, 0),
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), optionalText(2),
                    optionalText(3) });
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return rows;
}

std::string lowercase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class EndToEnd : public ::testing::Test, protected MenuHost {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(environmentFolder("KASTOREL_TEST_SESSION").empty()) << "run me inside tests/support/session-run";
        ASSERT_TRUE(screen.ready()) << "cannot paint the test screen";
        const fs::path config = environmentFolder("XDG_CONFIG_HOME");
        fs::create_directories(config);
        std::ofstream(config / "org.kastorel.Kastorel.json") << R"({"captureInterval": 5})";
    }

    // Clicks a menu item and waits until its command has run: the menu is
    // rebuilt, with new marks, after every command that changes one.
    void clickAndWaitForNewLayout(const std::string& tray, std::int32_t id)
    {
        desktop.layoutRevisions.clear();
        click(tray, id);
        EXPECT_TRUE(desktop.layoutRevisions.next()) << "no new layout after a click on " << id;
    }

    PaintedScreen screen;
    FakeDesktop desktop;
    const fs::path storage = environmentFolder("XDG_DATA_HOME") / "org.kastorel.Kastorel";
};

} // namespace

TEST_F(EndToEnd, CapturesRecognisesAndIsDrivenFromItsIcon)
{
    Process program({ KASTOREL_PROGRAM });
    ASSERT_GT(program.pid(), 0);

    // The icon registers with the panel.
    const std::optional<std::string> tray = desktop.registrations.next();
    ASSERT_TRUE(tray) << "the icon never registered";
    EXPECT_TRUE(tray->starts_with("org.kde.StatusNotifierItem-" + std::to_string(program.pid()) + "-"));

    // The first tick runs at once: one record per display.
    std::vector<StoredCapture> rows;
    ASSERT_TRUE(eventually([&] {
        rows = storedCaptures(storage / "captures.sqlite");
        return rows.size() >= 2;
    })) << "no captures were stored";
    EXPECT_EQ(rows[0].displayID, 1);
    EXPECT_EQ(rows[1].displayID, 2);

    const std::regex imagePathForm(R"(captures/\d{4}/\d{2}/\d{2}/\d+_[12]\.jpg)");
    const int sizes[2][2] = { { 1920, 1080 }, { 1280, 1024 } };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].imagePath);
        EXPECT_TRUE(std::regex_match(rows[i].imagePath, imagePathForm));
        // The active window is this test's own, so the name is this program's.
        EXPECT_EQ(rows[i].appBundle, fs::read_symlink("/proc/self/exe").filename().string());

        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load((storage / rows[i].imagePath).c_str(), &width, &height, &channels, 3);
        ASSERT_TRUE(pixels) << "the JPEG file does not decode";
        stbi_image_free(pixels);
        EXPECT_EQ(width, sizes[i][0]);
        EXPECT_EQ(height, sizes[i][1]);
    }
    ASSERT_TRUE(rows[0].ocrText && rows[1].ocrText);
    EXPECT_NE(lowercase(*rows[0].ocrText).find("invoice"), std::string::npos) << *rows[0].ocrText;
    EXPECT_NE(lowercase(*rows[1].ocrText).find("lighthouse"), std::string::npos) << *rows[1].ocrText;

    // The menu sets the interval and switches recognition off.
    clickAndWaitForNewLayout(*tray, 12);
    clickAndWaitForNewLayout(*tray, 3);
    const json settings = settingsFile();
    EXPECT_EQ(settings.value("captureInterval", json()), 30);
    EXPECT_EQ(settings.value("ocrEnabled", json()), false);
    const auto [revision, items] = layout(*tray);
    EXPECT_GT(revision, 0u);
    ASSERT_EQ(items.size(), 15u);
    EXPECT_EQ(items[4], (MenuEntry { 12, "", "Interval: 30s", "checkmark", 1 }));
    EXPECT_EQ(items[7], (MenuEntry { 3, "", "OCR text capture", "checkmark", 0 }));

    // "Open Kastorel" writes the page and shows it in the timeline window.
    click(*tray, 1);
    const fs::path page = environmentFolder("XDG_RUNTIME_DIR") / "kastorel-timeline.html";
    EXPECT_TRUE(eventually([&] {
        std::ifstream file(page);
        std::stringstream text;
        text << file.rdbuf();
        return text.str().find("Lighthouse") != std::string::npos;
    })) << "the page file holds no capture";
    EXPECT_TRUE(eventually([&] { return screen.showsWindow("Kastorel", 1180, 800); }))
        << "the timeline window is not shown";

    // Quit ends the program at once, with status 0.
    call(*tray, "/MenuBar", "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", 2, "clicked", g_variant_new_int32(0), 0u), "()");
    EXPECT_EQ(program.waitForExit(), 0);
}

// Without a session bus the icon can never be shown, and nothing could
// reach the program, not even to quit it: it ends by itself, with status 0,
// saying why on one line.
TEST(WithoutASessionBus, TheProgramEndsSayingWhy)
{
    const fs::path session = environmentFolder("KASTOREL_TEST_SESSION");
    ASSERT_FALSE(session.empty()) << "run me inside tests/support/session-run";
    ScopedEnvironment environment;
    // Named, so no other bus is looked for, and leading nowhere.
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (session / "no-bus-here").string());
    const fs::path errors = session / "kastorel-errors.txt";

    Process program({ KASTOREL_PROGRAM }, errors);
    ASSERT_GT(program.pid(), 0);
    EXPECT_EQ(program.waitForExit(), 0) << "still running without a bus";

    const std::vector<std::string> said = programLines(errors);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("notification-area icon cannot be shown"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("session bus"), std::string::npos) << said[0];
}

// A desktop that shows no notification-area icons (stock GNOME, or a panel
// not started yet): the program captures on with no icon, and says so once,
// on standard error and as a desktop notification.
TEST(WithoutANotificationArea, TheProgramSaysSoOnceAndCapturesOn)
{
    const fs::path session = environmentFolder("KASTOREL_TEST_SESSION");
    ASSERT_FALSE(session.empty()) << "run me inside tests/support/session-run";
    const fs::path database = environmentFolder("XDG_DATA_HOME") / "org.kastorel.Kastorel" / "captures.sqlite";
    const std::size_t rowsBefore = fs::exists(database) ? storedCaptures(database).size() : 0;
    FakeNotificationServer notifier;
    const fs::path errors = session / "kastorel-without-a-notification-area.txt";

    Process program({ KASTOREL_PROGRAM }, errors);
    ASSERT_GT(program.pid(), 0);
    const auto notice = notifier.notifications.next();
    ASSERT_TRUE(notice) << "no notification";
    EXPECT_EQ(notice->appName, "Kastorel");
    EXPECT_EQ(notice->summary, "Kastorel is capturing without its icon");
    EXPECT_TRUE(eventually([&] { return fs::exists(database) && storedCaptures(database).size() >= rowsBefore + 2; }))
        << "capturing stopped";

    // Quit from the menu, which a host that comes later would show.
    MenuHost host;
    const std::string tray = "org.kde.StatusNotifierItem-" + std::to_string(program.pid()) + "-1";
    host.call(tray, "/MenuBar", "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", 2, "clicked", g_variant_new_int32(0), 0u), "()");
    EXPECT_EQ(program.waitForExit(), 0);
    notifier.waitUntilServed();
    EXPECT_EQ(notifier.notifications.size(), 0u);

    const std::vector<std::string> said = programLines(errors);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("Capturing goes on"), std::string::npos) << said[0];
}
