// The settings were chosen by measuring whole rendered screens (bench/ocr,
// whose README holds the figures): the frame is turned into dark ink on
// white and its ruling lines erased, so that text in table cells, input
// boxes and dark panels reads like text on a page; the engine's own
// inverted second reading of each doubtful line then only costs time and
// is off. Taking the frame as one block of text reads as much as the
// automatic layout analyses, for much less time. The frame keeps its size:
// with the ink drawn in proportion to its surroundings, small interface
// text and monospaced code read at full size as well as they read enlarged
// by a quarter with the ink saturated, and enlarging adds a sixth or more
// to the line network's work. OpenMP workers only burn CPU.
//
// Three quarters of a frame's cost or more is the line network itself,
// which costs what the lines cost whatever the settings around it. The
// word lists are left loaded: the decoding they guide takes a few per cent
// of the time, and switching them off when the engine loads changed
// neither the text nor the work done. The integer model multiplies with
// the vector instructions the machine has whatever the dot-product setting
// says, and thresholding by local contrast costs more. (bench/ocr's README
// holds these figures.)
//
// One engine is kept loaded between calls (KeptEngine.h): loading the
// model costs a twentieth of a frame.
#include "TesseractRecognition.h"

#include "KeptEngine.h"
#include "ScreenPreparation.h"

#include <tesseract/baseapi.h>
#include <tesseract/pageiterator.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace kastorel::cocr {

namespace {

// A screen's pixel density; Tesseract sizes some of its filters by it.
constexpr int kScreenPixelsPerInch = 96;

// OpenMP workers gain no time on screen text and triple the CPU spent. The
// environment's thread limit is read once, when the runtime loads, before
// any of our code runs; switching off nested parallelism levels for the
// calling thread has the same effect and is restored afterwards.
class CallingThreadOnly {
public:
    explicit CallingThreadOnly(bool enabled)
        : m_enabled(enabled)
        , m_saved(omp_get_max_active_levels())
    {
        if (m_enabled)
            omp_set_max_active_levels(0);
    }
    ~CallingThreadOnly()
    {
        if (m_enabled)
            omp_set_max_active_levels(m_saved);
    }
    CallingThreadOnly(const CallingThreadOnly&) = delete;
    CallingThreadOnly& operator=(const CallingThreadOnly&) = delete;

private:
    bool m_enabled;
    int m_saved;
};

struct TextRelease {
    void operator()(char* text) const { delete[] text; }
};

// The height under which a quarter of the frame's text stands, counting
// each text line by its width; 0 when the layout analysis finds no text.
int smallTextLineHeight(tesseract::TessBaseAPI& engine)
{
    const std::unique_ptr<tesseract::PageIterator> lines(engine.AnalyseLayout());
    if (!lines)
        return 0;
    std::vector<std::pair<int, int>> heightAndWidth;
    long totalWidth = 0;
    do {
        int left = 0, top = 0, right = 0, bottom = 0;
        if (lines->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) {
            heightAndWidth.emplace_back(bottom - top, right - left);
            totalWidth += right - left;
        }
    } while (lines->Next(tesseract::RIL_TEXTLINE));
    std::sort(heightAndWidth.begin(), heightAndWidth.end());
    long covered = 0;
    for (const auto& [lineHeight, lineWidth] : heightAndWidth) {
        covered += lineWidth;
        if (4 * covered >= totalWidth)
            return lineHeight;
    }
    return 0;
}

} // namespace

TesseractSettings screenTextSettings()
{
    return { .pageSegmentationMode = 6, .scale = 1.0, .enlargeBelowLineHeight = 0, .inkOnWhite = true,
        .eraseRules = true, .invertedRetry = false, .singleThread = true, .loadParameters = {} };
}

bool engineAvailable()
{
    const EngineLease lease(screenTextSettings().loadParameters);
    return lease.engine() != nullptr;
}

std::optional<std::string> recognizeBgra(const std::uint8_t* data, std::int32_t width, std::int32_t height,
    std::int32_t bytesPerRow, const TesseractSettings& settings)
{
    const CallingThreadOnly threads(settings.singleThread);
    const EngineLease lease(settings.loadParameters);
    tesseract::TessBaseAPI* const engine = lease.engine();
    if (!engine)
        return std::nullopt;

    GreyImage image = greyFromBgra(data, width, height, bytesPerRow);
    if (settings.inkOnWhite)
        inkOnWhite(image);
    if (settings.eraseRules)
        eraseRules(image);
    engine->SetPageSegMode(static_cast<tesseract::PageSegMode>(settings.pageSegmentationMode));
    engine->SetVariable("tessedit_do_invert", settings.invertedRetry ? "1" : "0");
    engine->SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
    engine->SetSourceResolution(kScreenPixelsPerInch);
    // The layout found here is what recognition goes on with when the
    // frame keeps its size.
    double scale = settings.scale;
    if (scale != 1.0 && settings.enlargeBelowLineHeight != 0) {
        const int lineHeight = smallTextLineHeight(*engine);
        if (lineHeight >= settings.enlargeBelowLineHeight)
            scale = 1.0;
    }
    if (scale != 1.0) {
        image = resized(image, scale);
        engine->SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
        engine->SetSourceResolution(static_cast<int>(std::lround(kScreenPixelsPerInch * scale)));
    }
    if (engine->Recognize(nullptr) != 0)
        return std::nullopt;
    const std::unique_ptr<char[], TextRelease> text(engine->GetUTF8Text());
    if (!text)
        return std::nullopt;
    return std::string(text.get());
}

} // namespace kastorel::cocr
