// Time to capture one 1920x1080 monitor (the test session's first monitor),
// a whole call of the capturer each: its enumeration, the connection, the
// copy and the conversion to tight B, G, R, A rows.
#include "Capture/ScreenCapturer.h"
#include "Capture/X11MonitorSource.h"

#include <benchmark/benchmark.h>

namespace kastorel {
namespace {

void captureFirstMonitor(benchmark::State& state, X11PixelTransfer transfer)
{
    auto source = std::make_shared<X11MonitorSource>(X11MonitorSource::Options { std::nullopt, transfer });
    const auto monitors = source->monitorRects();
    if (monitors.empty() || monitors[0].width() != 1920 || monitors[0].height() != 1080) {
        state.SkipWithError("the first monitor is not 1920x1080: run inside tests/support/session-run");
        return;
    }
    ScreenCapturer capturer(source);
    for (auto _ : state) {
        auto frames = capturer.captureDisplays({ 1 });
        if (frames.size() != 1) {
            state.SkipWithError("the capture failed");
            return;
        }
        benchmark::DoNotOptimize(frames);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 1920 * 1080 * 4);
}

void BM_CaptureThroughSharedMemory(benchmark::State& state)
{
    captureFirstMonitor(state, X11PixelTransfer::SharedMemory);
}
BENCHMARK(BM_CaptureThroughSharedMemory)->Unit(benchmark::kMillisecond);

void BM_CaptureThroughGetImage(benchmark::State& state)
{
    captureFirstMonitor(state, X11PixelTransfer::GetImage);
}
BENCHMARK(BM_CaptureThroughGetImage)->Unit(benchmark::kMillisecond);

// What every call pays before any pixel: a connection and the monitor list.
void BM_ListMonitors(benchmark::State& state)
{
    X11MonitorSource source;
    for (auto _ : state)
        benchmark::DoNotOptimize(source.monitorRects());
}
BENCHMARK(BM_ListMonitors)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kastorel

BENCHMARK_MAIN();
