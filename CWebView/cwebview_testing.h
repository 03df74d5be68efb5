// Test-only views into the timeline window's web view, for tests that drive
// the window through ks_webview_open alone and need to see what it did.
// Each function does its work on the window's own thread, behind every show
// request queued before it, and waits for the answer at most `timeout`.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kastorel::webview_testing {

// Runs `functionBody` in the page as the body of an async function and hands
// back its awaited result as JSON text. Nothing when there is no web view,
// the script throws, or the timeout passes.
std::optional<std::string> evaluate(const std::string& functionBody, std::chrono::milliseconds timeout);

// Whether a navigation is under way: requested and not yet finished.
// Nothing when there is no web view or the timeout passes.
std::optional<bool> isLoading(std::chrono::milliseconds timeout);

// Records the URI of every page load that finishes after the watcher starts,
// in the window's web view or in one the window gets later.
// It starts on the window's thread ahead of any show request queued after it
// was made, and it may be made before the first ks_webview_open.
class LoadWatcher {
public:
    LoadWatcher();
    ~LoadWatcher();
    LoadWatcher(const LoadWatcher&) = delete;
    LoadWatcher& operator=(const LoadWatcher&) = delete;

    // Waits until at least `count` loads have finished and returns the URIs of
    // all loads finished so far, fewer when the timeout passes first.
    std::vector<std::string> waitForLoads(std::size_t count, std::chrono::milliseconds timeout);

    struct Record;

private:
    std::shared_ptr<Record> m_record;
};

// On the thread that calls ks_webview_open: the handle of the window's
// thread, while one was started and not found ended. Calls that start no
// thread leave it as it was.
std::optional<unsigned long> windowThread();

// On the thread that calls ks_webview_open: waits until a window thread that
// could not start has ended, so that the next call starts another. False
// when none was started or it still runs at the deadline.
bool waitForFailedStart(std::chrono::milliseconds timeout);

// The colours that show where the page does not draw (before it draws, or
// when there is none): the window's background and the web view's, as CSS
// colours ("rgb(30,30,30)"). Nothing when there is no web view or the
// timeout passes.
struct Backgrounds {
    std::string window;
    std::string view;
};
std::optional<Backgrounds> backgrounds(std::chrono::milliseconds timeout);

// Offers the web view a context menu of WebKit's own items, one for each of
// these actions (WebKitContextMenuAction; 0 for a separator), as WebKit
// offers one at a right click, and returns the actions of the items then
// left to show: none when no menu would show. Nothing when there is no web
// view or the timeout passes.
std::optional<std::vector<int>> contextMenuOffering(const std::vector<int>& actions, std::chrono::milliseconds timeout);

// Before the first ks_webview_open: the window's web view and its web
// processes keep WebKit's defaults for memory and drawing instead of the
// window's own, so that a measurement can compare the two.
void useWebKitDefaultsForMemory();

} // namespace kastorel::webview_testing
