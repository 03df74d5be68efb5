// OCR of 1920x1080 frames of screen text: time per frame, process CPU time
// per frame, and the share of the drawn words that came back, for the
// settings the bridge uses, the library's defaults, and each setting of
// the bridge changed on its own.
#include "TesseractRecognition.h"
#include "support/ScreenText.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <map>

using namespace kastorel;
using kastorel::cocr::TesseractSettings;

namespace {

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

const bench::ScreenFrame& frameFor(bench::Theme theme)
{
    static std::map<bench::Theme, bench::ScreenFrame> frames;
    auto found = frames.find(theme);
    if (found == frames.end())
        found = frames.emplace(theme, bench::screenTextFrame(1920, 1080, theme)).first;
    return found->second;
}

void recognizeFrame(benchmark::State& state, TesseractSettings settings, bench::Theme theme)
{
    const bench::ScreenFrame& frame = frameFor(theme);
    double share = 0;
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        const auto text = cocr::recognizeBgra(frame.image.bytes().data(), static_cast<std::int32_t>(frame.image.width()),
            static_cast<std::int32_t>(frame.image.height()), static_cast<std::int32_t>(frame.image.bytesPerRow()),
            settings);
        if (!text) {
            state.SkipWithError("no engine");
            return;
        }
        share = testing::shareOfWordsFound(frame.words, *text);
    }
    state.counters["words"] = static_cast<double>(frame.words.size());
    state.counters["found"] = share;
    state.counters["cpu_s_per_frame"] = (processCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
}

struct Variant {
    const char* name;
    TesseractSettings settings;
};

std::vector<Variant> variants()
{
    const TesseractSettings chosen = cocr::screenTextSettings();
    std::vector<Variant> list = { { "chosen", chosen }, { "library_defaults", cocr::libraryDefaultSettings() } };
    const auto changed = [&](const char* name, auto change) {
        TesseractSettings settings = chosen;
        change(settings);
        list.push_back({ name, settings });
    };
    for (int mode : { 3, 4, 6, 11 }) {
        if (mode != chosen.pageSegmentationMode)
            changed(mode == 3 ? "psm3" : mode == 4 ? "psm4" : mode == 6 ? "psm6" : "psm11",
                [mode](TesseractSettings& s) { s.pageSegmentationMode = mode; });
    }
    for (double scale : { 1.0, 1.5, 2.0, 3.0 }) {
        if (scale != chosen.scale)
            changed(scale == 1.0 ? "scale1" : scale == 1.5 ? "scale1.5" : scale == 2.0 ? "scale2" : "scale3",
                [scale](TesseractSettings& s) { s.scale = scale; });
    }
    changed(chosen.grey ? "colour" : "grey", [](TesseractSettings& s) { s.grey = !s.grey; });
    changed(chosen.singleThread ? "all_threads" : "one_thread", [](TesseractSettings& s) { s.singleThread = !s.singleThread; });
    return list;
}

const bool registered = [] {
    const std::pair<const char*, bench::Theme> themes[] = { { "dark_on_light", bench::Theme::lightBackground },
        { "light_on_dark", bench::Theme::darkBackground }, { "mixed", bench::Theme::mixed } };
    for (const Variant& variant : variants()) {
        for (const auto& [themeName, theme] : themes) {
            benchmark::RegisterBenchmark((std::string("ocr_1920x1080/") + variant.name + "/" + themeName).c_str(),
                recognizeFrame, variant.settings, theme)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
        }
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
