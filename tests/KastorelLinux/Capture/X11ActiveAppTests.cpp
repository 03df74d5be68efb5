// The foreground probe on a real X server. Without a window manager the
// tests name the active window on the root window themselves.
// GoogleTest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include "Capture/ForegroundApp.h"
#include "Capture/X11ActiveApp.h"
#include "PrivateXServer.h"
#include "support/ChildProgram.h"
#include "support/TemporaryDirectory.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kastorel {
using kastorel::testing::ChildProgram;
using kastorel::testing::TemporaryDirectory;

namespace {

std::string ownExecutable()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

class ActiveWindowFixture : public ::testing::Test {
protected:
    void SetUp() override { connectTo(std::nullopt); }

    void TearDown() override
    {
        if (!m_display)
            return;
        XDeleteProperty(m_display, root(), atom("_NET_ACTIVE_WINDOW"));
        XCloseDisplay(m_display);
    }

    void connectTo(const std::optional<std::string>& name)
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_display = XOpenDisplay(name ? name->c_str() : nullptr);
        ASSERT_NE(m_display, nullptr);
    }

    Window root() const { return DefaultRootWindow(m_display); }
    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    Window makeWindow(std::optional<long> claimedPid = std::nullopt)
    {
        const Window window = XCreateSimpleWindow(m_display, root(), 0, 0, 10, 10, 0, 0, 0);
        if (claimedPid) {
            XChangeProperty(m_display, window, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(&*claimedPid), 1);
        }
        XSync(m_display, False);
        return window;
    }

    void setActiveWindow(unsigned long window, Atom type = XA_WINDOW)
    {
        // Format 32 items pass through Xlib as longs.
        const long value = long(window);
        XChangeProperty(m_display, root(), atom("_NET_ACTIVE_WINDOW"), type, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(m_display, False);
    }

    Display* m_display = nullptr;
};

TEST_F(ActiveWindowFixture, AWindowOfThisProcessNamesThisExecutable)
{
    setActiveWindow(makeWindow());
    EXPECT_EQ(x11ForegroundExecutablePath(), ownExecutable());
    EXPECT_EQ(foregroundAppName(), std::filesystem::path(ownExecutable()).filename().string());
}

TEST_F(ActiveWindowFixture, TheServerNamesTheOwnerWhateverTheWindowClaims)
{
    // The child claims to be this process; the server knows better.
    ChildProgram owner({ KASTOREL_WINDOW_OWNER, std::to_string(getpid()) });
    const auto window = std::stoul(owner.readLine().value_or(""));
    setActiveWindow(window);
    EXPECT_EQ(x11ForegroundExecutablePath(), std::string(KASTOREL_WINDOW_OWNER));
    EXPECT_EQ(foregroundAppName(), "capture_window_owner");
}

// A program keeps its name when its file is removed or replaced under it,
// as a package upgrade does, and a file that is really called "... (deleted)"
// keeps that name.
struct ChangedExecutable {
    const char* fileName;
    enum { Kept, Removed, Replaced } change;
};

class ChangedExecutableTest : public ActiveWindowFixture,
                              public ::testing::WithParamInterface<ChangedExecutable> { };

TEST_P(ChangedExecutableTest, NamesTheFileTheProgramWasStartedFrom)
{
    const ChangedExecutable& c = GetParam();
    TemporaryDirectory folder;
    const std::filesystem::path executable = folder / c.fileName;
    std::filesystem::copy_file(KASTOREL_WINDOW_OWNER, executable);
    ChildProgram owner({ executable.string() });
    const auto window = std::stoul(owner.readLine().value_or(""));

    if (c.change == ChangedExecutable::Removed) {
        std::filesystem::remove(executable);
    } else if (c.change == ChangedExecutable::Replaced) {
        // A new file renamed over the old one, as package managers do.
        const std::filesystem::path update = folder / "update";
        std::ofstream(update) << "#!/bin/sh\n";
        std::filesystem::rename(update, executable);
    }
    setActiveWindow(window);
    EXPECT_EQ(x11ForegroundExecutablePath(), executable.string());
    EXPECT_EQ(foregroundAppName(), c.fileName);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedExecutableTest,
    ::testing::Values(ChangedExecutable { "editor", ChangedExecutable::Kept },
        ChangedExecutable { "editor", ChangedExecutable::Removed },
        ChangedExecutable { "editor", ChangedExecutable::Replaced },
        ChangedExecutable { "editor (deleted)", ChangedExecutable::Kept },
        ChangedExecutable { "editor (deleted)", ChangedExecutable::Removed },
        ChangedExecutable { "editor (deleted)", ChangedExecutable::Replaced }));

TEST_F(ActiveWindowFixture, NoActiveWindowGivesNoName)
{
    EXPECT_EQ(foregroundAppName(), std::nullopt) << "no property at all";
    setActiveWindow(0);
    EXPECT_EQ(foregroundAppName(), std::nullopt) << "0 means none";
    setActiveWindow(makeWindow(), XA_CARDINAL);
    EXPECT_EQ(foregroundAppName(), std::nullopt) << "a property of another type";
}

TEST_F(ActiveWindowFixture, AWindowWhoseOwnerLeftGivesNoName)
{
    unsigned long window = 0;
    {
        ChildProgram owner({ KASTOREL_WINDOW_OWNER });
        window = std::stoul(owner.readLine().value_or(""));
    }
    setActiveWindow(window);
    EXPECT_EQ(foregroundAppName(), std::nullopt);
}

TEST_F(ActiveWindowFixture, WithoutXResourceTheWindowsOwnClaimIsUsed)
{
    PrivateXServer server({ "-extension", "X-Resource" });
    ASSERT_FALSE(server.displayName().empty());
    connectTo(server.displayName());

    setActiveWindow(makeWindow(getpid()));
    EXPECT_EQ(x11ForegroundExecutablePath(server.displayName()), ownExecutable());

    setActiveWindow(makeWindow());
    EXPECT_EQ(x11ForegroundExecutablePath(server.displayName()), std::nullopt) << "no _NET_WM_PID";

    setActiveWindow(makeWindow(0x7ffffff0));
    EXPECT_EQ(x11ForegroundExecutablePath(server.displayName()), std::nullopt) << "no such process";
    XCloseDisplay(m_display);
    m_display = nullptr;
}

TEST(ForegroundProbeWithoutServer, AnUnreachableDisplayGivesNoName)
{
    EXPECT_EQ(x11ForegroundExecutablePath(":65000"), std::nullopt);
}

} // namespace
} // namespace kastorel
