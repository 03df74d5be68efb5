// Text recognition of whole screens: for each screen of two corpora (the
// drawn one, and screens that real programs drew), the share of its words
// that come back and the CPU time of one thread, for the bridge as the
// program calls it and for Tesseract at its defaults on the same frame in
// the same run (as a library user calls it, as the command-line tool's
// settings are, and the `tesseract` command itself), and the ratios.
//
//   bench_ocr [benchmark flags]            the bridge against the defaults
//   bench_ocr --variants [benchmark flags] also each candidate setting
//   bench_ocr --texts=<folder> [...]       also writes each text read there,
//                                          as <arm>/<corpus>-<screen>.txt
//
// The recogniser runs on one thread throughout: the program's OpenMP limit
// is set before the runtime starts, by running the program again, and the
// command inherits it.
#include "COcr.h"
#include "OCR/OCRTextNormalizer.h"
#include "RecognisedBands.h"
#include "TesseractLanguages.h"
#include "TesseractRecognition.h"
#include "support/RealScreens.h"
#include "support/ScreenCorpus.h"

#include <benchmark/benchmark.h>
#include <tesseract/baseapi.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

extern char** environ;

using namespace kastorel;

namespace {

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

enum class Corpus { drawn, real };

struct ScreenKey {
    Corpus corpus;
    std::string name;
    auto operator<=>(const ScreenKey&) const = default;
};

const testing::CorpusScreen& screen(const ScreenKey& key)
{
    static std::map<ScreenKey, testing::CorpusScreen> screens;
    auto found = screens.find(key);
    if (found == screens.end()) {
        found = screens.emplace(key, key.corpus == Corpus::real ? testing::realScreen(key.name)
                                                                : testing::corpusScreen(key.name))
                    .first;
    }
    return found->second;
}

std::vector<std::string> screenNames(Corpus corpus)
{
    return corpus == Corpus::real ? testing::realScreenNames() : testing::corpusScreenNames();
}

const char* corpusName(Corpus corpus)
{
    return corpus == Corpus::real ? "real" : "ocr";
}

// What each run measured, by arm and screen: every sample of CPU seconds,
// and the recall (the same on every run of one arm and screen).
struct Measured {
    std::vector<double> cpuSeconds;
    double recall = 0;
    std::size_t words = 0;
};
std::map<std::string, std::map<ScreenKey, Measured>>& results()
{
    static std::map<std::string, std::map<ScreenKey, Measured>> table;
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

// A program run without a shell, its output read from a pipe: the output,
// and the CPU time of the process; nullopt when it cannot be run or fails.
struct ProgramRun {
    std::string output;
    double cpuSeconds = 0;
};

std::optional<ProgramRun> runProgram(std::vector<std::string> arguments)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    ProgramRun run;
    if (spawned == 0) {
        char chunk[65536];
        for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
            if (n > 0)
                run.output.append(chunk, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                break;
        }
    }
    close(pipeEnds[0]);
    rusage usage {};
    int status = 0;
    if (spawned != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

std::string temporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

std::string writtenImagePath(const std::string& name)
{
    return temporaryFolder() + "/kastorel-bench-ocr-" + std::to_string(getpid()) + "-" + name + ".png";
}

// The image file the command reads: the real screens' own; a drawn
// screen is written once, losslessly, to a temporary PNG.
std::string imageFileOf(const ScreenKey& key)
{
    if (key.corpus == Corpus::real)
        return testing::realScreenImagePath(key.name);
    const std::string png = writtenImagePath(key.name);
    if (access(png.c_str(), R_OK) == 0)
        return png;
    const CapturedImage& image = screen(key).image;
    const std::string raw = png.substr(0, png.size() - 4) + ".bgra";
    {
        std::ofstream out(raw, std::ios::binary);
        for (std::int64_t y = 0; y < image.height(); ++y)
            out.write(reinterpret_cast<const char*>(image.bytes().data() + y * image.bytesPerRow()), image.width() * 4);
    }
    const bool written = runProgram({ "convert", "-size", std::to_string(image.width()) + "x" + std::to_string(image.height()),
                             "-depth", "8", "bgra:" + raw, "PNG24:" + png })
                             .has_value();
    std::remove(raw.c_str());
    return written ? png : std::string();
}

void removeWrittenImages()
{
    for (const std::string& name : testing::corpusScreenNames())
        std::remove(writtenImagePath(name).c_str());
}

// Where the texts read are written, when asked for.
std::string& textsFolder()
{
    static std::string folder;
    return folder;
}

void keepText(const std::string& arm, const ScreenKey& key, const std::string& text)
{
    if (textsFolder().empty())
        return;
    const std::string folder = textsFolder() + "/" + arm;
    mkdir(textsFolder().c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/" + corpusName(key.corpus) + "-" + key.name + ".txt") << text;
}

void record(benchmark::State& state, Measured& measured, const testing::CorpusScreen& frame, const std::string& text,
    double cpuSeconds)
{
    measured.cpuSeconds.push_back(cpuSeconds);
    measured.recall = testing::shareOfWordsFound(frame.words, text);
    measured.words = frame.words.size();
    state.counters["recall"] = measured.recall;
    state.counters["cpu_s"] = cpuSeconds;
}

template <typename Recognise>
void measure(benchmark::State& state, const std::string& arm, const ScreenKey& key, Recognise recognise)
{
    const testing::CorpusScreen& frame = screen(key);
    Measured& measured = results()[arm][key];
    for (auto _ : state) {
        const double before = threadCpuSeconds();
        const std::string text = recognise(frame);
        record(state, measured, frame, text, threadCpuSeconds() - before);
        keepText(arm, key, text);
    }
}

void measureCommand(benchmark::State& state, const ScreenKey& key)
{
    const testing::CorpusScreen& frame = screen(key);
    const std::string image = imageFileOf(key);
    Measured& measured = results()["tesseract_command"][key];
    for (auto _ : state) {
        // The `tesseract` command at its defaults, its text on standard output.
        const std::optional<ProgramRun> run = runProgram({ "tesseract", image, "stdout" });
        const std::string text = run ? OCRTextNormalizer::normalize(run->output) : std::string();
        record(state, measured, frame, text, run ? run->cpuSeconds : 0);
        keepText("tesseract_command", key, text);
    }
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

void registerArms(Corpus corpus)
{
    const std::string prefix = corpusName(corpus);
    for (const std::string& name : screenNames(corpus)) {
        const ScreenKey key { corpus, name };
        benchmark::RegisterBenchmark((prefix + "/" + name + "/bridge").c_str(), [key](benchmark::State& state) {
            measure(state, "bridge", key, [](const testing::CorpusScreen& frame) { return bridgeText(frame.image); });
        })->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark((prefix + "/" + name + "/library_defaults").c_str(), [key](benchmark::State& state) {
            const std::vector<std::uint8_t> rgb = rgbOf(screen(key).image);
            measure(state, "library_defaults", key, [&](const testing::CorpusScreen& frame) {
                return libraryDefaultText(rgb, static_cast<int>(frame.image.width()), static_cast<int>(frame.image.height()));
            });
        })->Unit(benchmark::kMillisecond)->Iterations(1);
        benchmark::RegisterBenchmark((prefix + "/" + name + "/command_line_defaults").c_str(),
            [key](benchmark::State& state) {
                const std::vector<std::uint8_t> rgb = rgbOf(screen(key).image);
                measure(state, "command_line_defaults", key, [&](const testing::CorpusScreen& frame) {
                    return libraryDefaultText(rgb, static_cast<int>(frame.image.width()),
                        static_cast<int>(frame.image.height()), tesseract::PSM_AUTO);
                });
            })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        benchmark::RegisterBenchmark((prefix + "/" + name + "/tesseract_command").c_str(),
            [key](benchmark::State& state) { measureCommand(state, key); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
}

void registerVariants(Corpus corpus)
{
    for (const Variant& variant : variants()) {
        for (const std::string& name : screenNames(corpus)) {
            const ScreenKey key { corpus, name };
            benchmark::RegisterBenchmark(("variant/" + variant.name + "/" + corpusName(corpus) + "/" + name).c_str(),
                [variant, key](benchmark::State& state) {
                    measure(state, variant.name, key, [&](const testing::CorpusScreen& frame) {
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

void registerAll(bool withVariants)
{
    registerArms(Corpus::drawn);
    registerArms(Corpus::real);
    if (withVariants) {
        registerVariants(Corpus::drawn);
        registerVariants(Corpus::real);
    }
}

// Per screen of one corpus: recall and median CPU seconds of one arm
// against an anchor, then the totals.
void printComparison(Corpus corpus, const std::string& arm, const std::string& anchorArm)
{
    auto& table = results();
    const auto measuredArm = table.find(arm);
    const auto anchor = table.find(anchorArm);
    if (measuredArm == table.end() || anchor == table.end())
        return;
    std::printf("\n%s screens: %s against %s (recall, CPU s of one thread, median of runs)\n", corpusName(corpus),
        arm.c_str(), anchorArm.c_str());
    std::printf("%-26s %6s %8s %8s %9s %9s %7s\n", "screen", "words", "recall", "anchor", "cpu_s", "anchor", "ratio");
    double total = 0, anchorTotal = 0, recallSum = 0, anchorRecallSum = 0, lowest = 1;
    int count = 0, below = 0;
    for (const auto& [key, measured] : measuredArm->second) {
        if (key.corpus != corpus)
            continue;
        const auto other = anchor->second.find(key);
        if (other == anchor->second.end())
            continue;
        const double cpu = median(measured.cpuSeconds), anchorCpu = median(other->second.cpuSeconds);
        std::printf("%-26s %6zu %8.3f %8.3f %9.3f %9.3f %7.2f%s\n", key.name.c_str(), measured.words, measured.recall,
            other->second.recall, cpu, anchorCpu, cpu / anchorCpu, measured.recall < other->second.recall ? "  (below)" : "");
        total += cpu;
        anchorTotal += anchorCpu;
        recallSum += measured.recall;
        anchorRecallSum += other->second.recall;
        lowest = std::min(lowest, measured.recall);
        below += measured.recall < other->second.recall;
        ++count;
    }
    if (count) {
        std::printf("%-26s %6s %8.3f %8.3f %9.3f %9.3f %7.2f   (lowest recall %.3f; %d screens below the anchor)\n",
            "total / mean", "", recallSum / count, anchorRecallSum / count, total, anchorTotal, total / anchorTotal,
            lowest, below);
    }
}

// The bridge against each anchor, then each variant against the library's
// defaults and the command.
void printSummary()
{
    for (Corpus corpus : { Corpus::drawn, Corpus::real }) {
        for (const char* anchor : { "library_defaults", "command_line_defaults", "tesseract_command" })
            printComparison(corpus, "bridge", anchor);
        for (const auto& [arm, screens] : results()) {
            if (arm != "bridge" && arm != "library_defaults" && arm != "command_line_defaults"
                && arm != "tesseract_command") {
                printComparison(corpus, arm, "library_defaults");
                printComparison(corpus, arm, "tesseract_command");
            }
        }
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
        else if (std::strncmp(argv[i], "--texts=", 8) == 0)
            textsFolder() = argv[i] + 8;
        else
            arguments.push_back(argv[i]);
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    registerAll(withVariants);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    removeWrittenImages();
    printSummary();
    return 0;
}
