// Screens that scroll or are typed into, read one frame after another as
// the program reads them (keeping the text of the lines it has read), and
// the same frames each read afresh, in the same run: the CPU time of both,
// their ratio, and the share of the drawn words that each finds.
//
//   bench_scrolling [benchmark flags]
//   bench_scrolling --captures STORAGE_FOLDER [--display N] [--printed FILE LINES]
//
// The second form compares what the program stored with a fresh reading:
// for every capture in the store of STORAGE_FOLDER (of display N only, if
// given), the image file is read afresh and the share of its words that
// the stored text holds is printed (bench/running-program uses it). With
// --printed, the captures are of a terminal that printed the non-empty
// lines of FILE in turn, LINES of them on its screen: both texts are then
// measured against the words of the lines shown.
//
// The recogniser runs on one thread throughout: the program's OpenMP limit
// is set before the runtime starts, by running the program again.
#include "COcr.h"
#include "Database/DatabaseManager.h"
#include "OCR/OCRTextNormalizer.h"
#include "RecognisedBands.h"
#include "support/RenderedText.h"
#include "support/ScreenCorpus.h"

#include <benchmark/benchmark.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#include <stb_image.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace kastorel;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 8;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// The bridge as the program calls it, then the normaliser.
std::string bridgeText(const std::uint8_t* pixels, int width, int height, int bytesPerRow)
{
    char* block = nullptr;
    std::int32_t length = 0;
    if (!ks_ocr_recognize_bgra(pixels, width, height, bytesPerRow, &block, &length) || !block)
        return {};
    std::string text = OCRTextNormalizer::normalize(block);
    ks_ocr_free(block);
    return text;
}

// One frame of a sequence and the words of the lines wholly on it.
struct Frame {
    CapturedImage image;
    std::vector<std::string> words;
};

// Pseudo-random words of the corpus, the same on every run.
class Words {
public:
    explicit Words(std::uint32_t seed)
        : m_seed(seed)
    {
    }
    std::uint32_t next(std::uint32_t bound)
    {
        m_seed = m_seed * 1664525u + 1013904223u;
        return (m_seed >> 8) % bound;
    }
    std::string word()
    {
        const std::span<const char* const> vocabulary = testing::corpusVocabulary();
        return vocabulary[next(static_cast<std::uint32_t>(vocabulary.size()))];
    }
    // Words up to about `characters` long.
    std::string phrase(int characters)
    {
        std::string text = word();
        while (static_cast<int>(text.size()) < characters)
            text += (next(9) == 0 ? ", " : " ") + word();
        return text;
    }

private:
    std::uint32_t m_seed;
};

// A line drawn on a tall page: its text and where it lies.
struct PageLine {
    std::string text;
    int top = 0;
    int bottom = 0;
};

// A tall page, drawn once, that frames are cut from.
struct Page {
    CapturedImage image;
    std::vector<PageLine> lines;
};

// Rows [offset, offset + kHeight) of `page`, with `overlay` drawn on them
// (a bar that stays put, a scroll bar), and the words of the lines wholly
// in view below `firstRowInView`.
Frame cutFrame(const Page& page, int offset, int firstRowInView,
    const std::function<void(std::vector<std::uint8_t>&)>& overlay)
{
    const std::size_t rowBytes = static_cast<std::size_t>(page.image.bytesPerRow());
    const std::uint8_t* from = page.image.bytes().data() + static_cast<std::size_t>(offset) * rowBytes;
    std::vector<std::uint8_t> pixels(from, from + kHeight * rowBytes);
    if (overlay)
        overlay(pixels);
    Frame frame { CapturedImage(kWidth, kHeight, static_cast<std::int64_t>(rowBytes), std::move(pixels)), {} };
    for (const PageLine& line : page.lines) {
        if (line.top >= offset + firstRowInView && line.bottom <= offset + kHeight) {
            for (std::string& word : testing::wordsOf(line.text))
                frame.words.push_back(std::move(word));
        }
    }
    return frame;
}

void fillRect(std::vector<std::uint8_t>& pixels, int left, int top, int right, int bottom, std::uint8_t grey)
{
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* row = &pixels[(static_cast<std::size_t>(y) * kWidth + left) * 4];
        for (int x = left; x < right; ++x, row += 4) {
            row[0] = row[1] = row[2] = grey;
            row[3] = 255;
        }
    }
}

// The frames of `page` scrolled `step` rows further at each capture.
std::vector<Frame> scrolled(const Page& page, int step)
{
    std::vector<Frame> frames;
    for (int frame = 0; frame < kFrames; ++frame)
        frames.push_back(cutFrame(page, frame * step, 0, {}));
    return frames;
}

// A terminal filling the monitor that prints a line a second: five new
// lines at the bottom at each capture, five gone at the top. Monospaced
// 15 px text, 19 px apart, as a terminal with an 11 point font shows it.
std::vector<Frame> terminalFrames(bool dark)
{
    constexpr int kLinePitch = 19;
    constexpr int kLinesPerFrame = 5;
    const int rows = kHeight + kLinePitch * kLinesPerFrame * (kFrames - 1);
    testing::Drawing drawing(kWidth, rows, dark ? "#0c0c0c" : "white");
    std::vector<PageLine> lines;
    Words words(dark ? 11u : 7u);
    for (int baseline = 16; baseline + 6 < rows; baseline += kLinePitch) {
        std::string text;
        switch (words.next(6)) {
        case 0:
            text = "dev@workstation:~/project$ make " + words.word();
            break;
        case 1:
            text = std::string("[").append(std::to_string(words.next(100))).append("%] Building object ");
            text.append(words.word()).append("/").append(words.word()).append(".o");
            break;
        default:
            text = words.phrase(20 + static_cast<int>(words.next(130)));
        }
        drawing.text(4, baseline, 15, dark ? "#d3d7cf" : "black", text, testing::Font::mono);
        lines.push_back({ text, baseline - 12, baseline + 4 });
    }
    return scrolled({ drawing.render(), std::move(lines) }, kLinePitch * kLinesPerFrame);
}

// A dark code editor scrolled by three lines at a time, its code drawn in
// the colours of its syntax (keywords, names, strings, comments).
std::vector<Frame> codeEditorFrames()
{
    constexpr int kLinePitch = 20;
    constexpr int kLinesPerFrame = 3;
    const int rows = kHeight + kLinePitch * kLinesPerFrame * (kFrames - 1);
    testing::Drawing drawing(kWidth, rows, "#1e1e1e");
    std::vector<PageLine> lines;
    Words words(13u);
    constexpr double kAdvance = 0.6021 * 14;
    const auto joined = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const std::string& part : parts)
            text.append(part);
        return text;
    };
    for (int baseline = 18; baseline + 6 < rows; baseline += kLinePitch) {
        const int indent = 4 * static_cast<int>(words.next(4));
        std::vector<std::pair<std::string, const char*>> segments;
        switch (words.next(4)) {
        case 0:
            segments = { { joined({ "// ", words.phrase(40 + static_cast<int>(words.next(40))) }), "#6a9955" } };
            break;
        case 1:
            segments = { { "if", "#c586c0" }, { joined({ " (", words.word(), ".", words.word(), "()) {" }), "#d4d4d4" } };
            break;
        case 2:
            segments = { { "const", "#569cd6" }, { joined({ " ", words.word(), " = " }), "#9cdcfe" },
                { joined({ "\"", words.phrase(20), "\"" }), "#ce9178" }, { ";", "#d4d4d4" } };
            break;
        default:
            segments = { { joined({ words.word(), "(" }), "#dcdcaa" },
                { joined({ words.word(), ", ", words.word(), ");" }), "#9cdcfe" } };
        }
        double x = 60 + indent * kAdvance;
        std::string text;
        for (const auto& [segment, colour] : segments) {
            drawing.text(static_cast<int>(x), baseline, 14, colour, segment, testing::Font::mono);
            x += segment.size() * kAdvance;
            text += segment;
        }
        lines.push_back({ text, baseline - 12, baseline + 4 });
    }
    return scrolled({ drawing.render(), std::move(lines) }, kLinePitch * kLinesPerFrame);
}

// A browser showing a long page, scrolled by three presses of the down
// arrow (40 px each) between captures: its bar of tabs and address stays
// put and the thumb of its scroll bar moves down.
std::vector<Frame> webPageFrames()
{
    constexpr int kBar = 110;
    constexpr int kScroll = 120;
    constexpr int kScrollBar = 15;
    Words words(5u);
    const int rows = 4 * kHeight;
    testing::Drawing drawing(kWidth, rows, "white");
    std::vector<PageLine> lines;
    int y = kBar + 30;
    while (y + 200 < rows) {
        const std::string heading = "Section " + std::to_string(lines.size()) + ": " + words.phrase(30);
        drawing.text(500, y + 24, 24, "#202020", heading, testing::Font::sansBold);
        lines.push_back({ heading, y, y + 30 });
        y += 54;
        for (int paragraph = 0; paragraph < 3; ++paragraph) {
            const int count = 2 + static_cast<int>(words.next(3));
            for (int line = 0; line < count; ++line) {
                const std::string text = words.phrase(line + 1 == count ? 40 : 100);
                drawing.text(500, y + 16, 16, "#222222", text);
                lines.push_back({ text, y, y + 21 });
                y += 23;
            }
            y += 16;
        }
        y += 20;
    }
    drawing.fill(0, 0, kWidth - 1, kBar - 1, "#dfe6f5");
    drawing.text(60, 24, 13, "#202020", "Field notes on the quarterly report");
    drawing.text(160, 76, 14, "#303030", "file:///home/dev/notes/field-notes.html");
    const Page page { drawing.render(), std::move(lines) };
    const CapturedImage& bar = page.image;
    std::vector<Frame> frames;
    for (int frame = 0; frame < kFrames; ++frame) {
        const int offset = frame * kScroll;
        frames.push_back(cutFrame(page, offset, kBar, [&](std::vector<std::uint8_t>& pixels) {
            // The bar and the scroll bar do not scroll with the page.
            std::copy_n(bar.bytes().data(), static_cast<std::size_t>(kBar) * bar.bytesPerRow(), pixels.begin());
            const int track = kHeight - kBar;
            const int thumb = track * kHeight / rows;
            const int thumbTop = kBar + offset * track / rows;
            fillRect(pixels, kWidth - kScrollBar, kBar, kWidth, kHeight, 241);
            fillRect(pixels, kWidth - kScrollBar + 2, thumbTop, kWidth - 2, thumbTop + thumb, 193);
        }));
    }
    return frames;
}

// An editor full of text in which one line is being typed, a word or two
// more of it at each capture.
std::vector<Frame> typingFrames()
{
    constexpr int kLinePitch = 22;
    constexpr int kTyped = 24; // which line is being typed
    Words words(3u);
    std::vector<std::string> texts;
    for (int line = 0; line * kLinePitch + 40 < kHeight; ++line)
        texts.push_back(words.phrase(30 + static_cast<int>(words.next(90))));
    const std::string typed = words.phrase(110);
    std::vector<Frame> frames;
    for (int frame = 0; frame < kFrames; ++frame) {
        std::string line = typed.substr(0, typed.size() * (frame + 1) / kFrames);
        line = line.substr(0, line.find_last_of(' ') == std::string::npos ? line.size() : line.find_last_of(' '));
        testing::Drawing drawing(kWidth, kHeight, "#fbfbfb");
        std::vector<PageLine> lines;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::string& text = static_cast<int>(i) == kTyped ? line : texts[i];
            const int baseline = 30 + static_cast<int>(i) * kLinePitch;
            drawing.text(60, baseline, 14, "#1e1e1e", text, testing::Font::mono);
            lines.push_back({ text, baseline - 12, baseline + 4 });
        }
        const Page page { drawing.render(), std::move(lines) };
        frames.push_back(cutFrame(page, 0, 0, {}));
    }
    return frames;
}

const std::vector<std::pair<std::string, std::function<std::vector<Frame>()>>>& sequences()
{
    static const std::vector<std::pair<std::string, std::function<std::vector<Frame>()>>> list = {
        { "terminal_light", [] { return terminalFrames(false); } },
        { "terminal_dark", [] { return terminalFrames(true); } },
        { "code_editor_dark", codeEditorFrames },
        { "web_page", webPageFrames },
        { "typing", typingFrames },
    };
    return list;
}

const std::vector<Frame>& framesOf(const std::string& name)
{
    static std::map<std::string, std::vector<Frame>> made;
    auto found = made.find(name);
    if (found == made.end()) {
        const auto sequence = std::find_if(sequences().begin(), sequences().end(),
            [&](const auto& entry) { return entry.first == name; });
        found = made.emplace(name, sequence->second()).first;
    }
    return found->second;
}

// What one arm read of one sequence: each frame's text and CPU seconds.
struct Reading {
    std::vector<std::string> texts;
    std::vector<double> cpuSeconds;
};
std::map<std::string, std::map<std::string, Reading>>& readings()
{
    static std::map<std::string, std::map<std::string, Reading>> table;
    return table;
}

void readSequence(benchmark::State& state, const std::string& name, bool keepLines)
{
    const std::vector<Frame>& frames = framesOf(name);
    for (auto _ : state) {
        Reading reading;
        cocr::recognisedBands().forgetAll();
        for (const Frame& frame : frames) {
            if (!keepLines)
                cocr::recognisedBands().forgetAll();
            const CapturedImage& image = frame.image;
            const double before = threadCpuSeconds();
            reading.texts.push_back(bridgeText(image.bytes().data(), static_cast<int>(image.width()),
                static_cast<int>(image.height()), static_cast<int>(image.bytesPerRow())));
            reading.cpuSeconds.push_back(threadCpuSeconds() - before);
        }
        readings()[name][keepLines ? "kept" : "fresh"] = std::move(reading);
    }
}

double sum(const std::vector<double>& values, std::size_t from)
{
    double total = 0;
    for (std::size_t i = from; i < values.size(); ++i)
        total += values[i];
    return total;
}

// Per sequence, over the frames after the first (which both arms read
// whole): CPU of each arm and the ratio, the recall of each against the
// words drawn, and the share of the fresh reading's words in the kept text.
void printSummary()
{
    std::printf("\nframes after the first; kept: read as the program reads, keeping the lines it read; fresh: every "
                "frame read afresh (the anchor)\n");
    std::printf("%-15s %7s %7s %6s %12s %12s %14s %14s\n", "sequence", "kept_s", "fresh_s", "ratio", "kept_recall",
        "fresh_recall", "kept_vs_fresh", "lowest_frame");
    for (const auto& [name, arms] : readings()) {
        const auto kept = arms.find("kept"), fresh = arms.find("fresh");
        if (kept == arms.end() || fresh == arms.end())
            continue;
        const std::vector<Frame>& frames = framesOf(name);
        double keptRecall = 0, freshRecall = 0, againstFresh = 0, lowest = 1;
        for (std::size_t i = 1; i < frames.size(); ++i) {
            keptRecall += testing::shareOfWordsFound(frames[i].words, kept->second.texts[i]);
            freshRecall += testing::shareOfWordsFound(frames[i].words, fresh->second.texts[i]);
            const double share
                = testing::shareOfWordsFound(testing::wordsOf(fresh->second.texts[i]), kept->second.texts[i]);
            againstFresh += share;
            lowest = std::min(lowest, share);
        }
        const double count = static_cast<double>(frames.size() - 1);
        const double keptCpu = sum(kept->second.cpuSeconds, 1), freshCpu = sum(fresh->second.cpuSeconds, 1);
        std::printf("%-15s %7.3f %7.3f %6.3f %12.3f %12.3f %14.3f %14.3f\n", name.c_str(), keptCpu, freshCpu,
            keptCpu / freshCpu, keptRecall / count, freshRecall / count, againstFresh / count, lowest);
    }
}

// What a terminal printing the non-empty lines of a text file in turn
// shows: `shown` consecutive lines of them, starting anywhere and going
// round from the last line to the first.
class PrintedLines {
public:
    PrintedLines(const std::filesystem::path& file, std::size_t shown)
        : m_shown(shown)
    {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            if (line.find_first_not_of(' ') != std::string::npos)
                m_lines.push_back(testing::wordsOf(line));
        }
    }
    bool empty() const { return m_lines.empty(); }

    // The words of the lines on the screen whose reading is `text`: the
    // run of lines that has the most of its words.
    std::vector<std::string> wordsShown(const std::string& text) const
    {
        std::map<std::string, int> read;
        for (std::string& word : testing::wordsOf(text))
            ++read[std::move(word)];
        std::size_t bestStart = 0;
        int bestFound = -1;
        for (std::size_t start = 0; start < m_lines.size(); ++start) {
            std::map<std::string, int> left = read;
            int found = 0;
            for (std::size_t i = 0; i < m_shown; ++i) {
                for (const std::string& word : m_lines[(start + i) % m_lines.size()]) {
                    if (auto it = left.find(word); it != left.end() && it->second > 0) {
                        --it->second;
                        ++found;
                    }
                }
            }
            if (found > bestFound) {
                bestFound = found;
                bestStart = start;
            }
        }
        std::vector<std::string> words;
        for (std::size_t i = 0; i < m_shown; ++i) {
            const std::vector<std::string>& line = m_lines[(bestStart + i) % m_lines.size()];
            words.insert(words.end(), line.begin(), line.end());
        }
        return words;
    }

private:
    std::size_t m_shown;
    std::vector<std::vector<std::string>> m_lines;
};

// The stored text of every capture against a fresh reading of its image,
// and, for a terminal printing `printed`, both against the lines shown.
int compareCaptures(const std::filesystem::path& folder, std::optional<std::uint32_t> display,
    const std::optional<PrintedLines>& printed)
{
    DatabaseManager store((folder / "captures.sqlite").string());
    std::vector<Capture> captures = store.fetchRecent(1'000'000);
    std::reverse(captures.begin(), captures.end());
    double sharesInStored = 0, sharesInFresh = 0, lowest = 1, storedRecall = 0, freshRecall = 0;
    int compared = 0, storedAhead = 0, freshAhead = 0;
    for (const Capture& capture : captures) {
        if ((display && capture.displayID != *display) || !capture.ocrText)
            continue;
        int width = 0, height = 0, channels = 0;
        const std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
            stbi_load((folder / capture.imagePath).c_str(), &width, &height, &channels, 4), stbi_image_free);
        if (!rgba)
            continue;
        // stb gives R, G, B, A; the bridge takes B, G, R, A.
        std::uint8_t* pixels = rgba.get();
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
            std::swap(pixels[4 * i], pixels[4 * i + 2]);
        cocr::recognisedBands().forgetAll();
        const std::string fresh = bridgeText(pixels, width, height, width * 4);
        const double inStored = testing::shareOfWordsFound(testing::wordsOf(fresh), *capture.ocrText);
        sharesInStored += inStored;
        sharesInFresh += testing::shareOfWordsFound(testing::wordsOf(*capture.ocrText), fresh);
        lowest = std::min(lowest, inStored);
        if (printed) {
            const std::vector<std::string> shown = printed->wordsShown(fresh);
            const double stored = testing::shareOfWordsFound(shown, *capture.ocrText);
            const double afresh = testing::shareOfWordsFound(shown, fresh);
            storedRecall += stored;
            freshRecall += afresh;
            storedAhead += stored > afresh;
            freshAhead += afresh > stored;
        }
        ++compared;
    }
    if (compared == 0) {
        std::printf("no capture with text to compare\n");
        return 1;
    }
    std::printf("stored text against a fresh reading of the stored image, %d captures: %.3f of the fresh reading's "
                "words are in the stored text (lowest %.3f); %.3f of the stored words are in the fresh reading\n",
        compared, sharesInStored / compared, lowest, sharesInFresh / compared);
    if (printed) {
        std::printf("against the lines shown: recall of the stored text %.4f, of a fresh reading %.4f (stored ahead "
                    "on %d captures, fresh ahead on %d)\n",
            storedRecall / compared, freshRecall / compared, storedAhead, freshAhead);
    }
    return 0;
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
    if (argc >= 3 && std::strcmp(argv[1], "--captures") == 0) {
        std::optional<std::uint32_t> display;
        std::optional<PrintedLines> printed;
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "--display") == 0 && i + 1 < argc) {
                display = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
                i += 1;
            } else if (std::strcmp(argv[i], "--printed") == 0 && i + 2 < argc) {
                printed.emplace(argv[i + 1], std::strtoul(argv[i + 2], nullptr, 10));
                i += 2;
            }
        }
        return compareCaptures(argv[2], display, printed);
    }
    benchmark::Initialize(&argc, argv);
    for (const auto& [name, make] : sequences()) {
        for (bool keepLines : { true, false }) {
            benchmark::RegisterBenchmark(("scrolling/" + name + (keepLines ? "/kept" : "/fresh")).c_str(),
                [name, keepLines](benchmark::State& state) { readSequence(state, name, keepLines); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
