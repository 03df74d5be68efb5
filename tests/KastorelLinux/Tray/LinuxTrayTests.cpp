// The tray on a real session bus (the private bus of the test session). The
// test plays the desktop: on a thread of its own it owns
// org.kde.StatusNotifierWatcher, receives the item's registration and
// listens for the menu's LayoutUpdated; from the test's thread it reads the
// item and the menu and clicks items as a host does. The tray runs on another
// thread, which stands in for the program's main thread.
#include "AppIcon.h"
#include "Tray/GLibHandles.h"
#include "Tray/LinuxTray.h"
#include "support/FakeDesktop.h"
#include "support/FakeNotificationServer.h"
#include "support/ProgramOutput.h"
#include "support/MemoryStores.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace kastorel;
using kastorel::testing::MemoryKeyValueStore;
using kastorel::testing::MemorySecretStore;
using namespace kastorel::testing;
using namespace std::chrono_literals;

namespace {

// The tray on a thread that plays the program's main thread, over in-memory
// settings; it records every command that reaches the open and quit actions
// and the thread each ran on.
class RunningTray {
public:
    explicit RunningTray(std::shared_ptr<AppSettings> settings, std::string busAddress = {})
        : m_tray(std::make_shared<TrayMenu>(settings,
                     [this] { actions.post({ "open", std::this_thread::get_id() }); },
                     [this] { actions.post({ "quit", std::this_thread::get_id() }); }),
            std::move(busAddress))
        , m_thread([this] { m_tray.run(); })
    {
    }

    ~RunningTray()
    {
        m_tray.stop();
        m_thread.join();
    }

    const std::string& busName() const { return m_tray.busName(); }
    std::thread::id threadId() const { return m_thread.get_id(); }

    Mailbox<std::pair<std::string, std::thread::id>> actions;

private:
    LinuxTray m_tray;
    std::thread m_thread;
};

// The program's icon at the notification's size, as red, green, blue,
// alpha of its middle pixel.
std::uint32_t iconMiddleRgba(int size)
{
    const std::vector<std::uint8_t> rgba = drawAppIcon(size).rgba();
    const std::size_t middle = (static_cast<std::size_t>(size / 2) * size + size / 2) * 4;
    return (std::uint32_t(rgba[middle]) << 24) | (rgba[middle + 1] << 16) | (rgba[middle + 2] << 8) | rgba[middle + 3];
}

MenuEntry choice(std::int32_t id, const char* label, bool checked)
{
    return { id, "", label, "checkmark", checked ? 1 : 0 };
}

class LinuxTrayTest : public ::testing::Test, protected MenuHost {
protected:
    std::shared_ptr<MemoryKeyValueStore> store = std::make_shared<MemoryKeyValueStore>();
    std::shared_ptr<AppSettings> settings
        = std::make_shared<AppSettings>(store, std::make_shared<MemorySecretStore>());
    glib::Object<GDBusConnection> client;
};

} // namespace

TEST_F(LinuxTrayTest, RegistersWithTheWatcherAndDescribesItsIcon)
{
    FakeDesktop desktop;
    RunningTray tray(settings);
    EXPECT_EQ(desktop.registrations.next(), tray.busName());
    // Named for the process and numbered within it, so that a second icon
    // of the same process gets a name of its own.
    EXPECT_TRUE(tray.busName().starts_with("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-"));
    LinuxTray second(std::make_shared<TrayMenu>(settings, [] { }, [] { }));
    EXPECT_NE(second.busName(), tray.busName());

    const std::vector<std::pair<const char*, const char*>> texts {
        { "Category", "ApplicationStatus" }, { "Title", "Kastorel" }, { "Status", "Active" },
        { "ItemIsMenu", "true" }, { "Menu", "/MenuBar" }, { "Id", "kastorel" },
    };
    for (const auto& [name, value] : texts)
        EXPECT_EQ(textProperty(tray.busName(), name), value) << name;

    glib::Variant pixmaps = property(tray.busName(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "IconPixmap");
    ASSERT_TRUE(pixmaps);
    ASSERT_TRUE(g_variant_is_of_type(pixmaps.get(), G_VARIANT_TYPE("a(iiay)")));
    std::vector<int> sizes;
    GVariantIter iter;
    g_variant_iter_init(&iter, pixmaps.get());
    gint32 width = 0, height = 0;
    GVariant* bytes = nullptr;
    while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &bytes)) {
        const glib::Variant owned(bytes);
        sizes.push_back(width);
        EXPECT_EQ(width, height);
        gsize length = 0;
        const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &length, 1));
        ASSERT_EQ(length, static_cast<gsize>(width) * height * 4);
        // Transparent in the rounded corner, opaque in the middle; alpha
        // comes first in each pixel.
        EXPECT_EQ(argb[0], 0) << width;
        const gsize middle = (static_cast<gsize>(height / 2) * width + width / 2) * 4;
        EXPECT_EQ(argb[middle], 255) << width;
    }
    EXPECT_EQ(sizes, (std::vector<int> { 22, 32, 48 }));

    glib::Variant version = property(tray.busName(), "/MenuBar", "com.canonical.dbusmenu", "Version");
    ASSERT_TRUE(version);
    EXPECT_EQ(g_variant_get_uint32(version.get()), 3u);
}

TEST_F(LinuxTrayTest, MenuLayoutCarriesTheItemsAndTheirMarks)
{
    settings->setCaptureInterval(30);
    settings->setOcrEnabled(false);
    settings->setRetentionDays(7);
    RunningTray tray(settings);
    waitForOwner(tray.busName());

    const std::vector<MenuEntry> expected {
        { 1, "", "Open Kastorel", "", -1 },
        { 1001, "separator", "", "", -1 },
        choice(10, "Interval: 5s", false),
        choice(11, "Interval: 10s", false),
        choice(12, "Interval: 30s", true),
        choice(13, "Interval: 60s", false),
        { 1006, "separator", "", "", -1 },
        choice(3, "OCR text capture", false),
        { 1008, "separator", "", "", -1 },
        choice(20, "Keep: forever", false),
        choice(21, "Keep: 7 days", true),
        choice(22, "Keep: 30 days", false),
        choice(23, "Keep: 90 days", false),
        { 1013, "separator", "", "", -1 },
        { 2, "", "Quit", "", -1 },
    };
    EXPECT_EQ(layout(tray.busName()).second, expected);

    // Single items and single properties, as some hosts ask for them.
    glib::Variant state = call(tray.busName(), "/MenuBar", "com.canonical.dbusmenu", "GetProperty",
        g_variant_new("(is)", 12, "toggle-state"), "(v)");
    ASSERT_TRUE(state);
    GVariant* value = nullptr;
    g_variant_get(state.get(), "(v)", &value);
    EXPECT_EQ(g_variant_get_int32(value), 1);
    g_variant_unref(value);

    const gint32 ids[] = { 3, 21 };
    const gchar* names[] = { "toggle-state", nullptr };
    glib::Variant group = call(tray.busName(), "/MenuBar", "com.canonical.dbusmenu", "GetGroupProperties",
        g_variant_new("(@ai^as)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids, 2, sizeof(gint32)), names),
        "(a(ia{sv}))");
    ASSERT_TRUE(group);
    glib::String printed(g_variant_print(group.get(), FALSE));
    EXPECT_STREQ(printed.get(), "([(3, {'toggle-state': <0>}), (21, {'toggle-state': <1>})],)");

    std::string error;
    call(tray.busName(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii@as)", 77, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))", &error);
    EXPECT_FALSE(error.empty()) << "an unknown parent is an error";
}

TEST_F(LinuxTrayTest, ClickedItemsRunTheirCommandsOnTheTrayThread)
{
    FakeDesktop desktop;
    RunningTray tray(settings);
    ASSERT_TRUE(desktop.registrations.next());
    const std::uint32_t firstRevision = layout(tray.busName()).first;

    click(tray.busName(), 12);
    EXPECT_EQ(settings->captureInterval(), 30);
    // The host is told to read the menu again, and finds the new mark.
    const auto revision = desktop.layoutRevisions.next();
    ASSERT_TRUE(revision);
    EXPECT_GT(*revision, firstRevision);
    const auto [revisionRead, entries] = layout(tray.busName());
    EXPECT_EQ(revisionRead, *revision);
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries[4], choice(12, "Interval: 30s", true));
    EXPECT_EQ(entries[3], choice(11, "Interval: 10s", false));

    click(tray.busName(), 3);
    EXPECT_FALSE(settings->ocrEnabled());
    click(tray.busName(), 22);
    EXPECT_EQ(settings->retentionDays(), 30);
    click(tray.busName(), 20);
    EXPECT_FALSE(store->values().contains("retentionDays"));

    // Ids without a command, separators, the root and events other than a
    // click change nothing.
    const auto before = store->values();
    for (std::int32_t id : { 0, 5, 16, 24, 1001 })
        click(tray.busName(), id);
    click(tray.busName(), 13, "hovered");
    EXPECT_EQ(store->values(), before);

    click(tray.busName(), 1);
    click(tray.busName(), 2);
    const auto open = tray.actions.next();
    const auto quit = tray.actions.next();
    ASSERT_TRUE(open && quit);
    EXPECT_EQ(open->first, "open");
    EXPECT_EQ(quit->first, "quit");
    EXPECT_EQ(open->second, tray.threadId());
    EXPECT_EQ(quit->second, tray.threadId());
}

// Hosts that keep their menu between showings take new marks only from
// ItemsPropertiesUpdated, and flip a clicked mark on their own.
TEST_F(LinuxTrayTest, ClicksSendTheChangedMarksToTheHost)
{
    FakeDesktop desktop;
    RunningTray tray(settings);
    ASSERT_TRUE(desktop.registrations.next());

    // From 10 s to 30 s: the two marks that changed, and nothing else.
    click(tray.busName(), 12);
    EXPECT_EQ(desktop.propertyUpdates.next(),
        "([(11, {'toggle-state': <0>}), (12, {'toggle-state': <1>})], [])");

    // 30 s again: the setting stays, and the host, which has just unchecked
    // the item itself, is told the opposite and then the real state.
    click(tray.busName(), 12);
    EXPECT_EQ(desktop.propertyUpdates.next(), "([(12, {'toggle-state': <0>})], [])");
    EXPECT_EQ(desktop.propertyUpdates.next(), "([(12, {'toggle-state': <1>})], [])");

    // An item without a mark whose command changes nothing sends nothing:
    // the next update is the OCR switch's.
    click(tray.busName(), 1);
    click(tray.busName(), 3);
    EXPECT_EQ(desktop.propertyUpdates.next(), "([(3, {'toggle-state': <0>})], [])");

    // A change behind the menu's back reaches the host when it asks before
    // showing the menu.
    store->write("retentionDays", 7);
    EXPECT_TRUE(aboutToShow(tray.busName()));
    EXPECT_EQ(desktop.propertyUpdates.next(),
        "([(20, {'toggle-state': <0>}), (21, {'toggle-state': <1>})], [])");
}

TEST_F(LinuxTrayTest, EventGroupRunsEachClick)
{
    RunningTray tray(settings);
    waitForOwner(tray.busName());
    GVariantBuilder events;
    g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
    g_variant_builder_add(&events, "(isvu)", 13, "clicked", g_variant_new_int32(0), 0u);
    g_variant_builder_add(&events, "(isvu)", 23, "clicked", g_variant_new_int32(0), 0u);
    glib::Variant reply = call(tray.busName(), "/MenuBar", "com.canonical.dbusmenu", "EventGroup",
        g_variant_new("(a(isvu))", &events), "(ai)");
    ASSERT_TRUE(reply);
    waitUntilServed(tray.busName());
    EXPECT_EQ(settings->captureInterval(), 60);
    EXPECT_EQ(settings->retentionDays(), 90);
}

TEST_F(LinuxTrayTest, AboutToShowRebuildsTheMenuFromTheSettings)
{
    RunningTray tray(settings);
    waitForOwner(tray.busName());
    const auto [firstRevision, firstEntries] = layout(tray.busName());
    EXPECT_EQ(firstEntries[3], choice(11, "Interval: 10s", true));

    EXPECT_FALSE(aboutToShow(tray.busName())) << "nothing changed yet";

    // Changed behind the menu's back, as by the capture loop's owner or a
    // hand-edited settings file.
    store->write("captureInterval", 60);
    store->write("ocrEnabled", false);
    store->write("retentionDays", 0);
    EXPECT_TRUE(aboutToShow(tray.busName()));
    const auto [revision, entries] = layout(tray.busName());
    EXPECT_GT(revision, firstRevision);
    EXPECT_EQ(entries[3], choice(11, "Interval: 10s", false));
    EXPECT_EQ(entries[5], choice(13, "Interval: 60s", true));
    EXPECT_EQ(entries[7], choice(3, "OCR text capture", false));
    EXPECT_EQ(entries[9], choice(20, "Keep: forever", true));
    EXPECT_FALSE(aboutToShow(tray.busName()));
    EXPECT_EQ(layout(tray.busName()).first, revision);
}

TEST_F(LinuxTrayTest, AClickOnTheIconRebuildsTheMenu)
{
    FakeDesktop desktop;
    RunningTray tray(settings);
    ASSERT_TRUE(desktop.registrations.next());

    std::int64_t interval = 5;
    for (const char* method : { "Activate", "SecondaryActivate", "ContextMenu" }) {
        store->write("captureInterval", interval);
        call(tray.busName(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
            g_variant_new("(ii)", 10, 10), "()");
        const auto revision = desktop.layoutRevisions.next();
        ASSERT_TRUE(revision) << method;
        const auto [revisionRead, entries] = layout(tray.busName());
        EXPECT_EQ(revisionRead, *revision) << method;
        EXPECT_EQ(entries[2], choice(10, "Interval: 5s", interval == 5)) << method;
        EXPECT_EQ(entries[5], choice(13, "Interval: 60s", interval == 60)) << method;
        interval = interval == 5 ? 60 : 5;
    }
}

TEST_F(LinuxTrayTest, RegistersWithEachWatcherThatAppearsLater)
{
    RunningTray tray(settings);
    waitForOwner(tray.busName());

    for (int round = 0; round < 2; ++round) {
        FakeDesktop desktop;
        EXPECT_EQ(desktop.registrations.next(), tray.busName()) << "watcher " << round;
    }
}

// Stock GNOME, or a panel not started yet: the program captures on with no
// icon, and the user is told once, in words, on standard error and by the
// desktop's notification service.
TEST_F(LinuxTrayTest, WithoutAWatcherAtStartItSaysSoOnceAndRegistersWhenOneComes)
{
    FakeNotificationServer notifier;
    CapturedStandardError errors;
    {
        RunningTray tray(settings);
        const auto notice = notifier.notifications.next();
        ASSERT_TRUE(notice) << "no notification";
        EXPECT_EQ(notice->appName, "Kastorel");
        EXPECT_EQ(notice->summary, "Kastorel is capturing without its icon");
        EXPECT_NE(notice->body.find("No notification area is running"), std::string::npos) << notice->body;
        EXPECT_NE(notice->body.find("Capturing goes on, and the icon appears as soon as a notification area starts"),
            std::string::npos) << notice->body;
        EXPECT_EQ(notice->iconWidth, 48);
        EXPECT_EQ(notice->iconHeight, 48);
        EXPECT_EQ(notice->iconMiddleRgba, iconMiddleRgba(48));

        // A panel that starts later shows the icon, also after it restarts,
        // and nothing more is said.
        for (int round = 0; round < 2; ++round) {
            FakeDesktop desktop;
            EXPECT_EQ(desktop.registrations.next(), tray.busName()) << "watcher " << round;
        }
    }
    notifier.waitUntilServed();
    EXPECT_EQ(notifier.notifications.size(), 0u);
    const auto said = errors.programLines();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("no notification area is running on this desktop"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("Capturing goes on"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("gnome-shell-extension-appindicator"), std::string::npos) << said[0];
}

TEST_F(LinuxTrayTest, WithAWatcherAtStartNothingIsSaid)
{
    FakeNotificationServer notifier;
    CapturedStandardError errors;
    {
        FakeDesktop desktop;
        RunningTray tray(settings);
        EXPECT_EQ(desktop.registrations.next(), tray.busName());
        // Served after the first answer about the watcher came.
        click(tray.busName(), 10);
    }
    notifier.waitUntilServed();
    EXPECT_EQ(notifier.notifications.size(), 0u);
    EXPECT_EQ(errors.programLines(), std::vector<std::string> {});
}

// With no notification service either, standard error alone says it, and
// the icon's menu serves on.
TEST_F(LinuxTrayTest, WithoutAWatcherOrANotificationServiceStandardErrorSaysIt)
{
    CapturedStandardError errors;
    RunningTray tray(settings);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (errors.programLines().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(errors.programLines().size(), 1u);
    click(tray.busName(), 13);
    EXPECT_EQ(settings->captureInterval(), 60);
}

TEST_F(LinuxTrayTest, WithoutAWatcherTheMenuStillServes)
{
    RunningTray tray(settings);
    waitForOwner(tray.busName());
    click(tray.busName(), 10);
    EXPECT_EQ(settings->captureInterval(), 5);
    EXPECT_EQ(layout(tray.busName()).second.size(), 15u);
}

TEST(LinuxTrayRunTest, StoppedBeforeItRunsItReturnsAtOnce)
{
    auto settings = std::make_shared<AppSettings>(
        std::make_shared<MemoryKeyValueStore>(), std::make_shared<MemorySecretStore>());
    LinuxTray stoppedFirst(std::make_shared<TrayMenu>(settings, [] { }, [] { }));
    stoppedFirst.stop();
    EXPECT_TRUE(stoppedFirst.run());
    EXPECT_EQ(stoppedFirst.failure(), "");
}

// Without a bus the icon can never be shown: run() does not wait for a
// stop that nothing could send, and says on one line why it returned.
TEST(LinuxTrayRunTest, WithoutABusItReturnsAtOnceSayingWhy)
{
    auto settings = std::make_shared<AppSettings>(
        std::make_shared<MemoryKeyValueStore>(), std::make_shared<MemorySecretStore>());
    LinuxTray unreachable(
        std::make_shared<TrayMenu>(settings, [] { }, [] { }), "unix:path=/nonexistent/kastorel-bus");
    EXPECT_FALSE(unreachable.run());
    EXPECT_TRUE(unreachable.failure().starts_with("cannot reach the session bus: ")) << unreachable.failure();
    EXPECT_EQ(unreachable.failure().find('\n'), std::string::npos);
}

namespace {

// A session bus of the test's own, whose daemon the test can end.
class PrivateBus {
public:
    PrivateBus()
    {
        const std::string listen = "--address=" + address();
        const char* argv[] = { "dbus-daemon", "--session", "--nofork", listen.c_str(), nullptr };
        if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = -1;
    }

    ~PrivateBus() { end(); }

    std::string address() const { return "unix:path=" + (m_folder / "bus").string(); }

    // True once the daemon takes connections.
    bool ready() const
    {
        std::error_code error;
        return m_pid > 0 && std::filesystem::exists(m_folder / "bus", error);
    }

    void end()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    TemporaryDirectory m_folder;
    pid_t m_pid = -1;
};

template <typename Condition>
bool within(std::chrono::seconds patience, Condition ready)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

} // namespace

// The bus going away while the icon is up (the session ending, its daemon
// dying) takes the icon with it for good: run() returns as it does when
// there is no bus at start, so that the program does not capture on with no
// way to reach it.
TEST(LinuxTrayRunTest, WhenTheBusGoesAwayItReturnsSayingWhy)
{
    PrivateBus bus;
    ASSERT_TRUE(within(60s, [&] { return bus.ready(); })) << "dbus-daemon did not start";
    auto settings = std::make_shared<AppSettings>(
        std::make_shared<MemoryKeyValueStore>(), std::make_shared<MemorySecretStore>());
    LinuxTray tray(std::make_shared<TrayMenu>(settings, [] { }, [] { }), bus.address());
    auto ran = std::async(std::launch::async, [&] { return tray.run(); });

    // Serving: its name is owned on the bus.
    GError* error = nullptr;
    glib::Object<GDBusConnection> client(g_dbus_connection_new_for_address_sync(bus.address().c_str(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    const glib::Error owned(error);
    ASSERT_TRUE(client) << "cannot reach the private bus";
    g_dbus_connection_set_exit_on_close(client.get(), FALSE);
    EXPECT_TRUE(within(60s, [&] {
        glib::Variant reply(g_dbus_connection_call_sync(client.get(), "org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", tray.busName().c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr));
        gboolean hasOwner = FALSE;
        if (reply)
            g_variant_get(reply.get(), "(b)", &hasOwner);
        return hasOwner == TRUE;
    })) << "the tray never took its name";

    bus.end();
    const bool returned = ran.wait_for(60s) == std::future_status::ready;
    EXPECT_TRUE(returned) << "still serving a bus that is gone";
    if (!returned)
        tray.stop();
    EXPECT_FALSE(ran.get());
    EXPECT_TRUE(tray.failure().starts_with("the session bus connection closed")) << tray.failure();
    EXPECT_EQ(tray.failure().find('\n'), std::string::npos);
}
