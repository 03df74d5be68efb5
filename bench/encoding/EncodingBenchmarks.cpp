// JPEG encoding of screenshot-like frames (1920x1080 and 3840x2160) at the
// four qualities of the compression setting. The timed loop is the
// program's own encoder; libjpeg-turbo encodes the same frame in the same
// run as the yardstick, with the same chroma subsampling as stb_image_write
// (4:2:0 at quality 90 and below, else 4:4:4), and the counters give its
// time, the ratio and both output sizes.
#include "Encoding/StbImageEncoder.h"
#include "support/ScreenText.h"

#include <benchmark/benchmark.h>

#ifdef KASTOREL_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

#include <chrono>
#include <map>

using namespace kastorel;

namespace {

const CapturedImage& frameOf(int width, int height)
{
    static std::map<std::pair<int, int>, CapturedImage> frames;
    auto found = frames.find({ width, height });
    if (found == frames.end())
        found = frames.emplace(std::pair { width, height }, bench::screenTextFrame(width, height, bench::Theme::mixed).image).first;
    return found->second;
}

#ifdef KASTOREL_HAVE_TURBOJPEG
struct TurboResult {
    double seconds = 0;
    unsigned long bytes = 0;
};

TurboResult turboEncode(const CapturedImage& frame, int quality, int repetitions)
{
    tjhandle handle = tjInitCompress();
    TurboResult result;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repetitions; ++i) {
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        tjCompress2(handle, frame.bytes().data(), static_cast<int>(frame.width()), static_cast<int>(frame.bytesPerRow()),
            static_cast<int>(frame.height()), TJPF_BGRX, &jpeg, &size, quality <= 90 ? TJSAMP_420 : TJSAMP_444,
            quality, 0);
        benchmark::DoNotOptimize(jpeg);
        result.bytes = size;
        tjFree(jpeg);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repetitions;
    tjDestroy(handle);
    return result;
}
#endif

void encodeFrame(benchmark::State& state)
{
    const CapturedImage& frame = frameOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const double quality = static_cast<double>(state.range(2)) / 100.0;
    StbImageEncoder encoder;
    std::size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto jpeg = encoder.encodeJPEG(frame, quality);
        bytes = jpeg.size();
        benchmark::DoNotOptimize(jpeg.data());
    }
    const double stbSeconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / state.iterations();
    state.counters["stb_bytes"] = static_cast<double>(bytes);
#ifdef KASTOREL_HAVE_TURBOJPEG
    const TurboResult turbo = turboEncode(frame, StbImageEncoder::writerQuality(quality), 10);
    state.counters["turbo_ms"] = turbo.seconds * 1e3;
    state.counters["turbo_bytes"] = static_cast<double>(turbo.bytes);
    state.counters["time_vs_turbo"] = stbSeconds / turbo.seconds;
    state.counters["size_vs_turbo"] = static_cast<double>(bytes) / static_cast<double>(turbo.bytes);
#endif
}

} // namespace

BENCHMARK(encodeFrame)
    ->ArgNames({ "width", "height", "quality" })
    ->ArgsProduct({ { 1920 }, { 1080 }, { 100, 85, 70, 50 } })
    ->ArgsProduct({ { 3840 }, { 2160 }, { 100, 85, 70, 50 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

BENCHMARK_MAIN();
