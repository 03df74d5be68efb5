// The real program's icon in a real desktop panel: Xfce's panel with its
// StatusNotifier plugin, which is both the watcher and the host, started in
// the test session after the program. The test finds the icon on the screen,
// clicks it as a user does (through the XTEST extension, by xdotool), reads
// the menu the panel shows from the panel's accessibility tree, picks items
// from it, restarts the panel and quits.
#include "ProgramSession.h"
#include "support/FakeDesktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

using namespace kastorel;
using namespace kastorel::testing;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A guard against a hang while waiting for the panel, shorter than the
// program's own so that a menu that never shows the right marks fails the
// test within its time.
constexpr auto kPanelPatience = std::chrono::seconds(30);

fs::path sessionLog()
{
    return environmentFolder("KASTOREL_TEST_SESSION") / "panel-test.log";
}

// Runs a command to its end, its output in the test session's log.
int run(std::vector<std::string> arguments)
{
    Process process(std::move(arguments), sessionLog());
    return process.waitForExit().value_or(-1);
}

// One panel along the top of the left monitor with the StatusNotifier
// plugin alone in it. Its settings are written before its settings daemon
// first starts on the session's bus, which then reads them.
class XfcePanel {
public:
    static void configure()
    {
        const fs::path folder = environmentFolder("XDG_CONFIG_HOME") / "xfce4/xfconf/xfce-perchannel-xml";
        fs::create_directories(folder);
        std::ofstream(folder / "xfce4-panel.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="sntray"/>
  </property>
</channel>
)";
    }

    // The test session has no window manager, so the panel is told not to
    // wait for one.
    XfcePanel()
        : m_process({ "xfce4-panel", "--disable-wm-check" }, sessionLog())
    {
    }

    ~XfcePanel() { quit(); }

    bool started() const { return m_process.pid() > 0; }

    // Ends the panel as a user's logout would; its plugin process goes with it.
    void quit()
    {
        if (m_quit || !started())
            return;
        m_quit = true;
        run({ "xfce4-panel", "--quit" });
        EXPECT_EQ(m_process.waitForExit(), 0) << "the panel did not end";
    }

private:
    Process m_process;
    bool m_quit = false;
};

// What the panel shows at the top of the left monitor.
class PanelStrip {
public:
    static constexpr int kWidth = 1920;
    static constexpr int kHeight = 48;

    PanelStrip()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        if (!image)
            return;
        m_pixels.reserve(static_cast<std::size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                m_pixels.push_back(XGetPixel(image, x, y));
        }
        XDestroyImage(image);
    }

    ~PanelStrip()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    PanelStrip(const PanelStrip&) = delete;
    PanelStrip& operator=(const PanelStrip&) = delete;

    struct Box {
        int left = kWidth, top = kHeight, right = -1, bottom = -1;
        int count = 0;
        bool empty() const { return count == 0; }
        int width() const { return right - left + 1; }
        int height() const { return bottom - top + 1; }
    };

    // The pixels within `tolerance` steps of a colour (0xRRGGBB) in each
    // channel, inside `within` when given.
    Box find(unsigned long colour, int tolerance, const Box* within = nullptr) const
    {
        Box box;
        if (m_pixels.empty())
            return box;
        const int left = within ? within->left : 0, right = within ? within->right : kWidth - 1;
        const int top = within ? within->top : 0, bottom = within ? within->bottom : kHeight - 1;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                if (!near(m_pixels[static_cast<std::size_t>(y) * kWidth + x], colour, tolerance))
                    continue;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
        }
        return box;
    }

private:
    static bool near(unsigned long pixel, unsigned long colour, int tolerance)
    {
        for (int shift : { 0, 8, 16 }) {
            const int a = static_cast<int>((pixel >> shift) & 0xff);
            const int b = static_cast<int>((colour >> shift) & 0xff);
            if (std::abs(a - b) > tolerance)
                return false;
        }
        return true;
    }

    Display* m_display;
    std::vector<unsigned long> m_pixels;
};

// The icon's colours: the blue tile, the white screen frame, the red dot.
// The panel itself is a light grey close to white, so white is matched
// exactly.
constexpr unsigned long kTileColour = 0x1f59a8;
constexpr unsigned long kFrameColour = 0xffffff;
constexpr unsigned long kDotColour = 0xe63836;
constexpr int kColourTolerance = 12;

void clickAt(int x, int y)
{
    ASSERT_EQ(run({ "xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1" }), 0);
}

// One entry of the menu as the panel shows it to assistive technology.
struct ShownItem {
    std::string role;
    std::string name;
    bool checked = false;
    int x = 0, y = 0; // the middle of the entry on the screen

    bool operator==(const ShownItem& other) const
    {
        return role == other.role && name == other.name && checked == other.checked;
    }
};

std::ostream& operator<<(std::ostream& out, const ShownItem& item)
{
    return out << "{" << item.role << " '" << item.name << "'" << (item.checked ? " checked" : "") << "}";
}

// The desktop's accessibility bus, where GTK programs (the panel among
// them) describe every widget they show: its role, its name, its states and
// where it is on the screen.
class AccessibilityBus {
public:
    AccessibilityBus()
    {
        glib::Object<GDBusConnection> session = connectToSessionBus();
        if (!session)
            return;
        glib::Variant reply(g_dbus_connection_call_sync(session.get(), "org.a11y.Bus", "/org/a11y/bus",
            "org.a11y.Bus", "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr));
        if (!reply)
            return;
        const gchar* address = nullptr;
        g_variant_get(reply.get(), "(&s)", &address);
        m_connection.reset(g_dbus_connection_new_for_address_sync(address,
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr));
    }

    bool connected() const { return m_connection != nullptr; }

    // The entries of the popup menu the panel's StatusNotifier plugin shows
    // now, or none while it shows no menu.
    std::vector<ShownItem> shownMenu()
    {
        if (!m_connection)
            return {};
        for (const Node& application : children({ "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root" })) {
            if (name(application) != "wrapper-2.0")
                continue;
            if (std::optional<Node> menu = findShownMenu(application, 0))
                return entries(*menu);
        }
        return {};
    }

private:
    struct Node {
        std::string bus;
        std::string path;
    };

    static constexpr guint32 kChecked = 1u << 4;
    static constexpr guint32 kShowing = 1u << 25;

    glib::Variant call(const Node& node, const char* interface, const char* method, GVariant* parameters,
        const char* replyType)
    {
        return glib::Variant(g_dbus_connection_call_sync(m_connection.get(), node.bus.c_str(), node.path.c_str(),
            interface, method, parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            nullptr));
    }

    std::vector<Node> children(const Node& node)
    {
        std::vector<Node> nodes;
        glib::Variant reply = call(node, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
        if (!reply)
            return nodes;
        GVariantIter* iter = nullptr;
        g_variant_get(reply.get(), "(a(so))", &iter);
        const gchar* bus = nullptr;
        const gchar* path = nullptr;
        while (g_variant_iter_next(iter, "(&s&o)", &bus, &path))
            nodes.push_back({ bus, path });
        g_variant_iter_free(iter);
        return nodes;
    }

    std::string name(const Node& node)
    {
        glib::Variant reply = call(node, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)");
        if (!reply)
            return {};
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        const glib::Variant owned(value);
        return g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
    }

    std::string role(const Node& node)
    {
        glib::Variant reply = call(node, "org.a11y.atspi.Accessible", "GetRoleName", nullptr, "(s)");
        const gchar* text = nullptr;
        if (reply)
            g_variant_get(reply.get(), "(&s)", &text);
        return text ? text : "";
    }

    guint32 states(const Node& node)
    {
        glib::Variant reply = call(node, "org.a11y.atspi.Accessible", "GetState", nullptr, "(au)");
        guint32 low = 0;
        if (reply) {
            GVariantIter* iter = nullptr;
            g_variant_get(reply.get(), "(au)", &iter);
            g_variant_iter_next(iter, "u", &low);
            g_variant_iter_free(iter);
        }
        return low;
    }

    // The middle of the node on the screen.
    std::pair<int, int> middle(const Node& node)
    {
        glib::Variant reply = call(node, "org.a11y.atspi.Component", "GetExtents", g_variant_new("(u)", 0u),
            "((iiii))");
        gint32 x = 0, y = 0, width = 0, height = 0;
        if (reply)
            g_variant_get(reply.get(), "((iiii))", &x, &y, &width, &height);
        return { x + width / 2, y + height / 2 };
    }

    std::optional<Node> findShownMenu(const Node& node, int depth)
    {
        if (depth > 4)
            return std::nullopt;
        for (const Node& child : children(node)) {
            if (role(child) == "menu" && (states(child) & kShowing))
                return child;
            if (std::optional<Node> found = findShownMenu(child, depth + 1))
                return found;
        }
        return std::nullopt;
    }

    std::vector<ShownItem> entries(const Node& menu)
    {
        std::vector<ShownItem> items;
        for (const Node& child : children(menu)) {
            ShownItem item { role(child), name(child), (states(child) & kChecked) != 0 };
            std::tie(item.x, item.y) = middle(child);
            items.push_back(item);
        }
        return items;
    }

    glib::Object<GDBusConnection> m_connection;
};

std::vector<ShownItem> expectedMenu(int interval, bool ocr)
{
    auto choice = [](const char* label, bool checked) { return ShownItem { "menu item", label, checked }; };
    return {
        { "menu item", "Open Kastorel" },
        { "separator", "" },
        choice("Interval: 5s", interval == 5),
        choice("Interval: 10s", interval == 10),
        choice("Interval: 30s", interval == 30),
        choice("Interval: 60s", interval == 60),
        { "separator", "" },
        choice("OCR text capture", ocr),
        { "separator", "" },
        choice("Keep: forever", true),
        choice("Keep: 7 days", false),
        choice("Keep: 30 days", false),
        choice("Keep: 90 days", false),
        { "separator", "" },
        { "menu item", "Quit" },
    };
}

class PanelTest : public ::testing::Test, protected MenuHost {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(environmentFolder("KASTOREL_TEST_SESSION").empty()) << "run me inside tests/support/session-run";
        const fs::path config = environmentFolder("XDG_CONFIG_HOME");
        fs::create_directories(config);
        // A long interval keeps the capture loop quiet during the test.
        std::ofstream(config / "org.kastorel.Kastorel.json") << R"({"captureInterval": 60})";
        XfcePanel::configure();
    }

    std::vector<std::string> registeredItems()
    {
        std::string error;
        glib::Variant reply = call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
            "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"), "(v)", &error);
        std::vector<std::string> items;
        if (!reply)
            return items;
        GVariant* value = nullptr;
        g_variant_get(reply.get(), "(v)", &value);
        const glib::Variant owned(value);
        GVariantIter iter;
        g_variant_iter_init(&iter, value);
        const gchar* item = nullptr;
        while (g_variant_iter_next(&iter, "&s", &item))
            items.emplace_back(item);
        return items;
    }

    // Waits for the panel to draw the icon and returns where it is.
    PanelStrip::Box waitForIcon()
    {
        PanelStrip::Box icon;
        eventually([&] {
            icon = PanelStrip().find(kTileColour, kColourTolerance);
            return icon.count > 100;
        }, kPanelPatience);
        return icon;
    }

    // Clicks the icon and waits until the panel's menu matches `expected`;
    // returns the menu as last read.
    std::vector<ShownItem> openMenu(const PanelStrip::Box& icon, const std::vector<ShownItem>& expected)
    {
        // A menu still closing from the last click must not be read.
        eventually([&] { return accessibility.shownMenu().empty(); }, kPanelPatience);
        clickAt((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
        std::vector<ShownItem> shown;
        eventually([&] {
            shown = accessibility.shownMenu();
            return shown == expected;
        }, kPanelPatience);
        return shown;
    }

    void choose(const std::vector<ShownItem>& menu, const std::string& name)
    {
        for (const ShownItem& item : menu) {
            if (item.name == name)
                return clickAt(item.x, item.y);
        }
        ADD_FAILURE() << "the menu shows no " << name;
    }

    AccessibilityBus accessibility;
};

} // namespace

TEST_F(PanelTest, ShowsTheIconAndItsMenuAndRunsItsCommands)
{
    ASSERT_TRUE(accessibility.connected()) << "no accessibility bus";
    Process program({ KASTOREL_PROGRAM });
    ASSERT_GT(program.pid(), 0);
    const std::string tray = "org.kde.StatusNotifierItem-" + std::to_string(program.pid()) + "-1";
    waitForOwner(tray);

    // The panel starts after the program: the icon registers with the
    // panel's watcher when it appears.
    auto panel = std::make_unique<XfcePanel>();
    ASSERT_TRUE(panel->started()) << "xfce4-panel cannot be started";
    const std::vector<std::string> registered { tray + "/StatusNotifierItem" };
    EXPECT_TRUE(eventually([&] { return registeredItems() == registered; }, kPanelPatience))
        << "the panel has not taken the icon";

    // The panel draws the icon from its pixels: the tile with the screen's
    // white frame and the red dot inside it.
    PanelStrip::Box icon = waitForIcon();
    ASSERT_FALSE(icon.empty()) << "the panel shows no icon";
    EXPECT_GE(icon.width(), 16);
    EXPECT_LE(icon.width(), 48);
    EXPECT_NEAR(icon.width(), icon.height(), 2);
    const PanelStrip strip;
    EXPECT_FALSE(strip.find(kFrameColour, 0, &icon).empty()) << "no frame in the icon";
    EXPECT_FALSE(strip.find(kDotColour, kColourTolerance, &icon).empty()) << "no dot in the icon";

    std::vector<ShownItem> menu = openMenu(icon, expectedMenu(60, true));
    EXPECT_EQ(menu, expectedMenu(60, true));

    // An interval chosen in the panel's menu reaches the settings file, and
    // the menu shows the new mark alone.
    choose(menu, "Interval: 30s");
    EXPECT_TRUE(
        eventually([] { return settingsFile().value("captureInterval", json()) == 30; }, kPanelPatience));
    menu = openMenu(icon, expectedMenu(30, true));
    EXPECT_EQ(menu, expectedMenu(30, true));

    // The same choice again: the panel unchecks the item by itself when it
    // is clicked, and must show it checked again.
    choose(menu, "Interval: 30s");
    menu = openMenu(icon, expectedMenu(30, true));
    EXPECT_EQ(menu, expectedMenu(30, true));

    choose(menu, "OCR text capture");
    EXPECT_TRUE(
        eventually([] { return settingsFile().value("ocrEnabled", json()) == false; }, kPanelPatience));

    // A new panel while the program runs shows the icon again, with the
    // menu as the settings have it.
    panel.reset();
    panel = std::make_unique<XfcePanel>();
    EXPECT_TRUE(eventually([&] { return registeredItems() == registered; }, kPanelPatience))
        << "the icon did not register with the new panel";
    icon = waitForIcon();
    ASSERT_FALSE(icon.empty()) << "the new panel shows no icon";
    menu = openMenu(icon, expectedMenu(30, false));
    EXPECT_EQ(menu, expectedMenu(30, false));

    // Quit ends the program with status 0.
    choose(menu, "Quit");
    EXPECT_EQ(program.waitForExit(), 0);
}
