// Memory of the timeline window's web process, with the window's own memory
// settings beside WebKit's defaults (the anchor, measured in the same run).
// A web context's settings are fixed once it is made, so each way is measured
// in a process of its own: this program runs itself once per way and prints
// the figures side by side, with the ratio of the window's own to WebKit's.
//
// Each way: the timeline of 100 captures (1920x1080 JPEGs, as the capture
// loop writes them) is opened in the window; the figures are the resident
// size of the window's web processes once the page shows, the highest size
// seen while every row is scrolled into view in turn, the size once that is
// done, and the time from the opening until the first row's thumbnail is
// decoded and drawn. Then, as before, the size some seconds after the user
// closed (hid) the window, which must be nothing, and the time of the next
// opening (which starts a web process again) beside an opening while the
// window shows.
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

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace kastorel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int captureCount = 100;
constexpr auto timeout = 60s;
constexpr const char* windowTitle = "Kastorel";
constexpr double mebibyte = 1024.0 * 1024.0;
constexpr auto idleTime = 10s;
// Each way is measured this many times; the figures are the medians.
constexpr int rounds = 3;

// The argument that makes this program measure one way and print its figures.
constexpr std::string_view measureArgument = "--measure=";
constexpr const char* defaultWay = "webkit_default";
constexpr const char* ownWay = "window_own";

using Figures = std::map<std::string, double>;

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

// The processor time the web processes have used so far, in seconds.
double webProcessCpuSeconds()
{
    double ticks = 0;
    for (const auto& process : testing::webProcesses()) {
        std::ifstream stat("/proc/" + std::to_string(process.pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The fields after the program's name, which is in parentheses.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 13; ++i)
            fields >> field;
        double user = 0, system = 0;
        fields >> user >> system;
        ticks += user + system;
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The highest size seen while it runs, looked at every 50 ms.
class PeakWatcher {
public:
    PeakWatcher()
        : m_thread([this] {
            while (!m_stop.load()) {
                m_peak.store(std::max(m_peak.load(), webProcessBytes()));
                std::this_thread::sleep_for(50ms);
            }
        })
    {
    }

    double stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        return std::max(m_peak.load(), webProcessBytes());
    }

    ~PeakWatcher() { stop(); }

private:
    std::atomic<bool> m_stop { false };
    std::atomic<double> m_peak { 0 };
    std::thread m_thread;
};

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

bool waitForShownWindow(testing::XDesktop& desktop)
{
    return desktop
        .waitFor(windowTitle, [](const testing::TopLevelWindow& window) { return window.mapped; }, timeout)
        .has_value();
}

// Opens the page and waits until it has loaded and the window shows;
// returns the seconds that took, or nothing.
std::optional<double> showPage(const std::string& url, testing::XDesktop& desktop)
{
    webview_testing::LoadWatcher loads;
    const auto start = std::chrono::steady_clock::now();
    testing::openTimeline(url);
    if (loads.waitForLoads(1, timeout).empty() || !waitForShownWindow(desktop))
        return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Opens the page and waits until its first row's thumbnail is decoded and
// drawn (two frames later); returns the seconds from the opening, or nothing.
std::optional<double> showPageUntilTheFirstThumbnail(const std::string& url, testing::XDesktop& desktop)
{
    webview_testing::LoadWatcher loads;
    const auto start = std::chrono::steady_clock::now();
    testing::openTimeline(url);
    if (loads.waitForLoads(1, timeout).empty())
        return std::nullopt;
    const auto drawn = webview_testing::evaluate(R"(
        const image = document.querySelector('#list img');
        if (!image)
            return false;
        if (!image.complete)
            await new Promise(resolve => { image.addEventListener('load', resolve); image.addEventListener('error', resolve); });
        await image.decode().catch(() => {});
        await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        return image.naturalWidth > 0;)",
        timeout);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (drawn != "true" || !waitForShownWindow(desktop))
        return std::nullopt;
    return seconds;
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
                await new Promise(resolve => { image.addEventListener('load', resolve); image.addEventListener('error', resolve); });
            await image.decode().catch(() => {});
        }
        await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        return images.filter(image => image.complete && image.naturalWidth > 0).length;)",
        timeout);
    return shown ? std::stoi(*shown) : -1;
}

// Scrolls the list from the top to the bottom and back, 60 pixels a frame,
// as a wheel or a dragged scroll bar does, every picture already decoded;
// returns the mean time between frames in milliseconds.
double scrollFrameMilliseconds()
{
    const auto mean = webview_testing::evaluate(R"(
        const frame = () => new Promise(resolve => requestAnimationFrame(resolve));
        const bottom = document.documentElement.scrollHeight - innerHeight;
        scrollTo(0, 0);
        await frame();
        const start = performance.now();
        let frames = 0;
        for (let y = 0; y <= bottom; y += 60, ++frames) { scrollTo(0, y); await frame(); }
        for (let y = bottom; y >= 0; y -= 60, ++frames) { scrollTo(0, y); await frame(); }
        return (performance.now() - start) / frames;)",
        timeout);
    return mean ? std::stod(*mean) : -1;
}

// One way, measured in this process; nothing when the window failed.
std::optional<Figures> measure(const std::string& way)
{
    if (way == defaultWay)
        webview_testing::useWebKitDefaultsForMemory();
    testing::TemporaryDirectory storage;
    const std::vector<Capture> captures = writeCaptures(storage.path());
    testing::XDesktop desktop;
    Figures figures;

    if (!showPage(TimelineHTML::write({}, storage.path()), desktop))
        return std::nullopt;
    figures["empty_MiB"] = settledResidentBytes() / mebibyte;

    const std::string url = TimelineHTML::write(captures, storage.path());
    const auto firstThumbnail = showPageUntilTheFirstThumbnail(url, desktop);
    if (!firstThumbnail)
        return std::nullopt;
    figures["first_thumbnail_ms"] = *firstThumbnail * 1000;
    figures["shown_MiB"] = settledResidentBytes() / mebibyte;

    PeakWatcher peak;
    const auto scrollStart = std::chrono::steady_clock::now();
    figures["pictures_shown"] = scrollThroughEveryRow();
    figures["scroll_through_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - scrollStart).count();
    figures["scroll_peak_MiB"] = peak.stop() / mebibyte;
    figures["scrolled_MiB"] = settledResidentBytes() / mebibyte;
    figures["scroll_frame_ms"] = scrollFrameMilliseconds();

    // What the window costs while it shows and nobody touches it.
    const double cpuBefore = webProcessCpuSeconds();
    std::this_thread::sleep_for(idleTime);
    figures["idle_cpu_percent"] = (webProcessCpuSeconds() - cpuBefore) * 100 / std::chrono::duration<double>(idleTime).count();

    const auto window = desktop.find(windowTitle);
    if (!window)
        return std::nullopt;
    desktop.requestClose(window->id);
    if (!desktop.waitFor(windowTitle, [](const testing::TopLevelWindow& window) { return !window.mapped; }, timeout))
        return std::nullopt;
    figures["hidden_MiB"] = settledResidentBytes() / mebibyte;
    figures["web_processes_hidden"] = static_cast<double>(testing::webProcesses().size());

    // What the user waits for at the next opening, and for an opening while
    // the window shows (a reload in the same web process).
    const auto reopened = showPage(url, desktop);
    const auto reloaded = showPage(url, desktop);
    if (!reopened || !reloaded)
        return std::nullopt;
    figures["reopen_ms"] = *reopened * 1000;
    figures["reload_while_shown_ms"] = *reloaded * 1000;
    return figures;
}

// Runs this program to measure one way and reads back what it printed: one
// figure a line, its name and its value.
std::optional<Figures> measureInChild(const std::string& way)
{
    int output[2];
    if (pipe(output) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string self = fs::read_symlink("/proc/self/exe");
    std::string argument = std::string(measureArgument) + way;
    char* argv[] = { self.data(), argument.data(), nullptr };
    pid_t child = -1;
    const bool started = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string printed;
    char buffer[4096];
    for (ssize_t got; started && (got = read(output[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(got));
    close(output[0]);
    int status = 0;
    if (!started || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    Figures figures;
    std::istringstream lines(printed);
    std::string name;
    double value = 0;
    while (lines >> name >> value)
        figures[name] = value;
    return figures;
}

// The middle value of each figure over the rounds.
Figures medians(const std::vector<Figures>& rounds)
{
    Figures middle;
    for (const auto& [name, ignored] : rounds.front()) {
        std::vector<double> values;
        for (const Figures& round : rounds)
            values.push_back(round.at(name));
        std::sort(values.begin(), values.end());
        middle[name] = values[values.size() / 2];
    }
    return middle;
}

void BM_WebProcessMemoryDefaultAndOwn(benchmark::State& state)
{
    std::vector<Figures> anchor;
    std::vector<Figures> own;
    for (auto _ : state) {
        // The two ways take turns, so that a slower spell of the machine
        // weighs on both.
        for (int round = 0; round < rounds; ++round) {
            const auto measuredAnchor = measureInChild(defaultWay);
            const auto measuredOwn = measureInChild(ownWay);
            if (!measuredAnchor || !measuredOwn) {
                state.SkipWithError("the timeline window could not be measured");
                return;
            }
            anchor.push_back(*measuredAnchor);
            own.push_back(*measuredOwn);
        }
    }
    const Figures anchorMedians = medians(anchor);
    const Figures ownMedians = medians(own);
    std::printf("\n%-24s %16s %16s %8s   (medians of %d rounds)\n", "figure", defaultWay, ownWay, "ratio", rounds);
    for (const auto& [name, value] : anchorMedians) {
        const double ownValue = ownMedians.at(name);
        state.counters[name + "_" + defaultWay] = value;
        state.counters[name + "_" + ownWay] = ownValue;
        const double ratio = value > 0 ? ownValue / value : 0;
        if (name.ends_with("_MiB") || name.ends_with("_ms") || name.ends_with("_percent"))
            state.counters[name + "_own_over_default"] = ratio;
        std::printf("%-24s %16.1f %16.1f %8.2f\n", name.c_str(), value, ownValue, ratio);
    }
    std::printf("\n");
}
BENCHMARK(BM_WebProcessMemoryDefaultAndOwn)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]).starts_with(measureArgument)) {
        const auto figures = measure(std::string(std::string_view(argv[1]).substr(measureArgument.size())));
        if (!figures)
            return 1;
        for (const auto& [name, value] : *figures)
            std::printf("%s %.3f\n", name.c_str(), value);
        std::fflush(stdout);
        // The window's thread runs until the process ends.
        std::_Exit(0);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
