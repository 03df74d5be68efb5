// Memory of the timeline window's web process: the timeline of 100 captures
// (1920x1080 JPEGs, as the capture loop writes them) shown with every row
// scrolled into view, and then some seconds after the user closed (hid) the
// window. The anchor is the same web process showing the timeline with no
// captures, measured first in the same run; the counters give all three
// resident sizes (all web processes of the window together: none is left
// once the window is hidden) and the ratios to the anchor. They also give
// the time of the next opening, which starts a web process again, beside
// an opening while the window shows.
//
// Run it inside tests/support/session-run (it needs an X server):
//   tests/support/session-run build/bench/bench/webview/bench_webview_memory
#include "Encoding/StbImageEncoder.h"
#include "Timeline/TimelineHTML.h"
#include "support/ScreenText.h"
#include "support/TemporaryDirectory.h"

#include "CWebView/TestPage.h"
#include "CWebView/WebProcesses.h"
#include "CWebView/XDesktop.h"
#include "cwebview_testing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace kastorel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int captureCount = 100;
constexpr auto timeout = 60s;
constexpr const char* windowTitle = "Kastorel";

double webProcessBytes()
{
    double total = 0;
    for (const auto& process : testing::webProcesses())
        total += static_cast<double>(process.residentBytes);
    return total;
}

// The web process's size once it has stopped changing: no more than 1% over
// two seconds, or what it is after 20 seconds.
double settledResidentBytes()
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    double earlier = webProcessBytes();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(2s);
        const double now = webProcessBytes();
        if (std::abs(now - earlier) <= earlier / 100)
            return now;
        earlier = now;
    }
    return earlier;
}

// The capture folder: JPEGs at the quality of the "low" compression setting,
// two screens of text (light and dark) taking turns, each file its own image.
std::vector<Capture> writeCaptures(const fs::path& storageDir)
{
    StbImageEncoder encoder;
    const std::vector<std::uint8_t> jpegs[] = {
        encoder.encodeJPEG(bench::screenTextFrame(1920, 1080, bench::Theme::lightBackground).image, 0.85),
        encoder.encodeJPEG(bench::screenTextFrame(1920, 1080, bench::Theme::darkBackground).image, 0.85),
    };
    fs::create_directories(storageDir / "captures");
    std::vector<Capture> captures;
    const Timestamp now = currentTimestamp();
    for (int i = 0; i < captureCount; ++i) {
        const std::string name = "captures/" + std::to_string(1700000000 + i) + "_1.jpg";
        const auto& jpeg = jpegs[i % 2];
        std::ofstream(storageDir / name, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
            static_cast<std::streamsize>(jpeg.size()));
        captures.emplace_back(std::nullopt, now - std::chrono::seconds(10 * i), 1, name, std::nullopt, std::nullopt,
            "screen text of capture " + std::to_string(i), std::nullopt, false);
    }
    return captures;
}

// Opens the page and waits until it has loaded and the window shows;
// returns the seconds that took, or nothing.
std::optional<double> showPage(const std::string& url, testing::XDesktop& desktop)
{
    webview_testing::LoadWatcher loads;
    const auto start = std::chrono::steady_clock::now();
    testing::openTimeline(url);
    if (loads.waitForLoads(1, timeout).empty()
        || !desktop.waitFor(windowTitle, [](const testing::TopLevelWindow& window) { return window.mapped; }, timeout))
        return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Brings every row into view in turn, as a user scrolling through the list
// does, and waits for each picture to be decoded. Returns how many pictures
// show.
int scrollThroughEveryRow()
{
    const auto shown = webview_testing::evaluate(R"(
        const images = [...document.querySelectorAll('#list img')];
        for (const image of images) {
            image.scrollIntoView();
            await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
            if (!image.complete)
                await new Promise(resolve => { image.onload = image.onerror = resolve; });
            await image.decode().catch(() => {});
        }
        await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        return images.filter(image => image.complete && image.naturalWidth > 0).length;)",
        timeout);
    return shown ? std::stoi(*shown) : -1;
}

void BM_WebProcessMemoryShownAndHidden(benchmark::State& state)
{
    testing::TemporaryDirectory storage;
    const std::vector<Capture> captures = writeCaptures(storage.path());
    testing::XDesktop desktop;

    double anchor = 0;
    double shown = 0;
    double hidden = 0;
    int pictures = 0;
    std::size_t hiddenProcesses = 0;
    double reopenSeconds = 0;
    double reloadSeconds = 0;
    for (auto _ : state) {
        if (!showPage(TimelineHTML::write({}, storage.path()), desktop)) {
            state.SkipWithError("the empty timeline did not show");
            return;
        }
        anchor = settledResidentBytes();

        if (!showPage(TimelineHTML::write(captures, storage.path()), desktop)) {
            state.SkipWithError("the timeline did not show");
            return;
        }
        pictures = scrollThroughEveryRow();
        shown = settledResidentBytes();

        const auto window = desktop.find(windowTitle);
        desktop.requestClose(window->id);
        if (!desktop.waitFor(windowTitle, [](const testing::TopLevelWindow& window) { return !window.mapped; }, timeout)) {
            state.SkipWithError("the window did not hide");
            return;
        }
        hidden = settledResidentBytes();
        hiddenProcesses = testing::webProcesses().size();

        // What the user waits for at the next opening, and for an opening
        // while the window shows (a reload in the same web process).
        const std::string url = TimelineHTML::write(captures, storage.path());
        const auto reopened = showPage(url, desktop);
        const auto reloaded = showPage(url, desktop);
        if (!reopened || !reloaded) {
            state.SkipWithError("the timeline did not show again");
            return;
        }
        reopenSeconds = *reopened;
        reloadSeconds = *reloaded;
    }
    const double mebibyte = 1024.0 * 1024.0;
    state.counters["web_processes_hidden"] = static_cast<double>(hiddenProcesses);
    state.counters["pictures_shown"] = pictures;
    state.counters["anchor_empty_MiB"] = anchor / mebibyte;
    state.counters["shown_MiB"] = shown / mebibyte;
    state.counters["hidden_MiB"] = hidden / mebibyte;
    state.counters["shown_over_anchor"] = shown / anchor;
    state.counters["hidden_over_anchor"] = hidden / anchor;
    state.counters["reopen_ms"] = reopenSeconds * 1000;
    state.counters["reload_while_shown_ms"] = reloadSeconds * 1000;
    state.counters["reopen_over_reload"] = reopenSeconds / reloadSeconds;
}
BENCHMARK(BM_WebProcessMemoryShownAndHidden)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
