// Text recognition of whole screens: for each screen of the corpus, the
// share of its words that come back and the CPU time of one thread, for the
// bridge as the program calls it and for Tesseract at its defaults on the
// same frame in the same run (as a library user calls it, and as its
// command-line tool does), and the ratios.
//
//   bench_ocr [benchmark flags]            the bridge against the defaults
//   bench_ocr --variants [benchmark flags] also each candidate setting
//
// The recogniser runs on one thread throughout: the program's OpenMP limit
// is set before the runtime starts, by running the program again.
#include "COcr.h"
#include "OCR/OCRTextNormalizer.h"
#include "RecognisedBands.h"
#include "TesseractLanguages.h"
#include "TesseractRecognition.h"
#include "support/ScreenCorpus.h"

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace kastorel;

namespace {

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

const testing::CorpusScreen& screen(const std::string& name)
{
    static std::map<std::string, testing::CorpusScreen> screens;
    auto found = screens.find(name);
    if (found == screens.end())
        found = screens.emplace(name, testing::corpusScreen(name)).first;
    return found->second;
}

// What each run measured, by arm and screen: every sample of CPU seconds,
// and the recall (the same on every run of one arm and screen).
struct Measured {
    std::vector<double> cpuSeconds;
    double recall = 0;
    std::size_t words = 0;
};
std::map<std::string, std::map<std::string, Measured>>& results()
{
    static std::map<std::string, std::map<std::string, Measured>> table;
    return table;
}

// The program's own path: the bridge's C function, then the normaliser.
// Nothing read before is reused: every run reads the whole frame.
std::string bridgeText(const CapturedImage& image)
{
    cocr::recognisedBands().forgetAll();
    char* block = nullptr;
    std::int32_t length = 0;
    if (!ks_ocr_recognize_bgra(image.bytes().data(), static_cast<std::int32_t>(image.width()),
            static_cast<std::int32_t>(image.height()), static_cast<std::int32_t>(image.bytesPerRow()), &block, &length)
        || !block)
        return {};
    std::string text = OCRTextNormalizer::normalize(block);
    ks_ocr_free(block);
    return text;
}

struct TextRelease {
    void operator()(char* text) const { delete[] text; }
};

// Tesseract as a plain library user calls it: Init, SetImage on the RGB
// frame, GetUTF8Text; every setting at its default. The command-line tool
// does the same but for one setting: it analyses the page's layout
// automatically, where the library takes the page as one block of text.
std::string libraryDefaultText(const std::vector<std::uint8_t>& rgb, int width, int height,
    std::optional<tesseract::PageSegMode> layout = std::nullopt)
{
    const cocr::EnvironmentLookup environment = [](const char* name) { return std::getenv(name); };
    tesseract::TessBaseAPI engine;
    // Where messages go changes nothing about the recognition.
    engine.SetVariable("debug_file", "/dev/null");
    if (engine.Init(cocr::tessdataFolder(environment).c_str(), "eng") != 0)
        return {};
    if (layout)
        engine.SetPageSegMode(*layout);
    engine.SetImage(rgb.data(), width, height, 3, width * 3);
    const std::unique_ptr<char[], TextRelease> text(engine.GetUTF8Text());
    engine.End();
    return text ? std::string(text.get()) : std::string();
}

std::vector<std::uint8_t> rgbOf(const CapturedImage& image)
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(image.width() * image.height() * 3));
    for (std::int64_t y = 0; y < image.height(); ++y) {
        const std::uint8_t* pixel = image.bytes().data() + y * image.bytesPerRow();
        for (std::int64_t x = 0; x < image.width(); ++x, pixel += 4)
            rgb.insert(rgb.end(), { pixel[2], pixel[1], pixel[0] });
    }
    return rgb;
}

template <typename Recognise>
void measure(benchmark::State& state, const std::string& arm, const std::string& name, Recognise recognise)
{
    const testing::CorpusScreen& frame = screen(name);
    Measured& measured = results()[arm][name];
    for (auto _ : state) {
        const double before = threadCpuSeconds();
        const std::string text = recognise(frame);
        measured.cpuSeconds.push_back(threadCpuSeconds() - before);
        measured.recall = testing::shareOfWordsFound(frame.words, text);
        measured.words = frame.words.size();
    }
    state.counters["recall"] = measured.recall;
    state.counters["cpu_s"] = measured.cpuSeconds.back();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Variant {
    std::string name;
    cocr::TesseractSettings settings;
};

// The bridge's settings with one lever moved at a time, and a few of the
// alternatives that were weighed against them.
std::vector<Variant> variants()
{
    const cocr::TesseractSettings chosen = cocr::screenTextSettings();
    std::vector<Variant> list;
    const auto changed = [&](std::string name, auto change) {
        cocr::TesseractSettings settings = chosen;
        // Every variant reads every band itself.
        settings.reuseBands = false;
        change(settings);
        list.push_back({ std::move(name), settings });
    };
    for (int mode : { 3, 4, 6, 11 }) {
        if (mode != chosen.pageSegmentationMode)
            changed("psm" + std::to_string(mode), [mode](cocr::TesseractSettings& s) { s.pageSegmentationMode = mode; });
    }
    changed(chosen.readByBands ? "whole_frame" : "by_bands", [](cocr::TesseractSettings& s) {
        s.readByBands = !s.readByBands;
        s.reuseBands = false;
    });
    changed(chosen.inkOnWhite ? "frame_grey" : "ink_on_white", [](cocr::TesseractSettings& s) { s.inkOnWhite = !s.inkOnWhite; });
    changed(chosen.eraseRules ? "rules_kept" : "rules_erased", [](cocr::TesseractSettings& s) { s.eraseRules = !s.eraseRules; });
    changed(chosen.invertedRetry ? "no_inverted_retry" : "inverted_retry",
        [](cocr::TesseractSettings& s) { s.invertedRetry = !s.invertedRetry; });
    const auto loading = [&](std::string name, std::vector<std::pair<std::string, std::string>> parameters) {
        changed(std::move(name), [&](cocr::TesseractSettings& s) { s.loadParameters = parameters; });
    };
    loading("no_word_lists",
        { { "load_system_dawg", "0" }, { "load_freq_dawg", "0" }, { "load_punc_dawg", "0" }, { "load_number_dawg", "0" },
            { "load_unambig_dawg", "0" }, { "load_bigram_dawg", "0" } });
    loading("no_system_freq_lists", { { "load_system_dawg", "0" }, { "load_freq_dawg", "0" } });
    loading("threshold_sauvola", { { "thresholding_method", "2" } });
    loading("dotproduct_generic", { { "dotproduct", "generic" } });
    return list;
}

void registerAll(bool withVariants)
{
    for (const std::string& name : testing::corpusScreenNames()) {
        benchmark::RegisterBenchmark(("ocr/" + name + "/bridge").c_str(), [name](benchmark::State& state) {
            measure(state, "bridge", name, [](const testing::CorpusScreen& frame) { return bridgeText(frame.image); });
        })->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark(("ocr/" + name + "/library_defaults").c_str(), [name](benchmark::State& state) {
            const std::vector<std::uint8_t> rgb = rgbOf(screen(name).image);
            measure(state, "library_defaults", name, [&](const testing::CorpusScreen& frame) {
                return libraryDefaultText(rgb, static_cast<int>(frame.image.width()), static_cast<int>(frame.image.height()));
            });
        })->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark(("ocr/" + name + "/command_line_defaults").c_str(), [name](benchmark::State& state) {
            const std::vector<std::uint8_t> rgb = rgbOf(screen(name).image);
            measure(state, "command_line_defaults", name, [&](const testing::CorpusScreen& frame) {
                return libraryDefaultText(rgb, static_cast<int>(frame.image.width()),
                    static_cast<int>(frame.image.height()), tesseract::PSM_AUTO);
            });
        })->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    if (!withVariants)
        return;
    for (const Variant& variant : variants()) {
        for (const std::string& name : testing::corpusScreenNames()) {
            benchmark::RegisterBenchmark(("variant/" + variant.name + "/" + name).c_str(),
                [variant, name](benchmark::State& state) {
                    measure(state, variant.name, name, [&](const testing::CorpusScreen& frame) {
                        const CapturedImage& image = frame.image;
                        return OCRTextNormalizer::normalize(cocr::recognizeBgra(image.bytes().data(),
                            static_cast<std::int32_t>(image.width()), static_cast<std::int32_t>(image.height()),
                            static_cast<std::int32_t>(image.bytesPerRow()), variant.settings)
                                                                .value_or(""));
                    });
                })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
}

// Per screen: recall and median CPU seconds of one arm against an anchor,
// then the totals.
void printComparison(const std::string& arm, const std::string& anchorArm)
{
    auto& table = results();
    const auto measuredArm = table.find(arm);
    const auto anchor = table.find(anchorArm);
    if (measuredArm == table.end() || anchor == table.end())
        return;
    std::printf("\n%s against %s (recall, CPU s of one thread, median of runs)\n", arm.c_str(), anchorArm.c_str());
    std::printf("%-26s %6s %8s %8s %9s %9s %7s\n", "screen", "words", "recall", "anchor", "cpu_s", "anchor", "ratio");
    double total = 0, anchorTotal = 0, recallSum = 0, lowest = 1;
    int count = 0;
    for (const auto& [name, measured] : measuredArm->second) {
        const auto other = anchor->second.find(name);
        if (other == anchor->second.end())
            continue;
        const double cpu = median(measured.cpuSeconds), anchorCpu = median(other->second.cpuSeconds);
        std::printf("%-26s %6zu %8.3f %8.3f %9.3f %9.3f %7.2f\n", name.c_str(), measured.words, measured.recall,
            other->second.recall, cpu, anchorCpu, cpu / anchorCpu);
        total += cpu;
        anchorTotal += anchorCpu;
        recallSum += measured.recall;
        lowest = std::min(lowest, measured.recall);
        ++count;
    }
    if (count) {
        std::printf("%-26s %6s %8.3f %8s %9.3f %9.3f %7.2f   (lowest recall %.3f)\n", "total / mean", "",
            recallSum / count, "", total, anchorTotal, total / anchorTotal, lowest);
    }
}

// The bridge against both anchors, then each variant against the library's
// defaults.
void printSummary()
{
    printComparison("bridge", "library_defaults");
    printComparison("bridge", "command_line_defaults");
    for (const auto& [arm, screens] : results()) {
        if (arm != "bridge" && arm != "library_defaults" && arm != "command_line_defaults")
            printComparison(arm, "library_defaults");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The OpenMP runtime reads its thread limit when it loads, before main.
    if (const char* limit = std::getenv("OMP_THREAD_LIMIT"); !limit || std::strcmp(limit, "1") != 0) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
        std::perror("running the benchmark again with one OpenMP thread");
        return 1;
    }
    bool withVariants = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--variants") == 0)
            withVariants = true;
        else
            arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    registerAll(withVariants);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
