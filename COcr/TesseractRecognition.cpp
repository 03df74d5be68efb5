// The settings were chosen by measuring whole rendered screens (bench/ocr,
// whose README holds the figures): the frame is turned into dark ink on
// white and its ruling lines erased, so that text in table cells, input
// boxes and dark panels reads like text on a page; the engine's own
// inverted second reading of each doubtful line then only costs time and
// is off. Taking the frame as one block of text reads as much as the
// automatic layout analyses, for much less time; cutting it first into
// bands of rows at the blank stretches between them and reading each band
// as a block reads a little more again (code and terminals most) for the
// same work, and lets a line that comes again unchanged keep its text
// without being read (TextLineReading.h). The frame keeps its size:
// with the ink drawn in proportion to its surroundings, small interface
// text and monospaced code read at full size as well as they read enlarged
// by a quarter with the ink saturated, and enlarging adds a sixth or more
// to the line network's work. OpenMP workers only burn CPU.
//
// Five sixths of a frame's cost is the line network itself,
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
#include "RecognisedBands.h"
#include "ScreenPreparation.h"
#include "SmallText.h"
#include "TextLineReading.h"

#include <tesseract/baseapi.h>

#include <omp.h>

#include <memory>

namespace kastorel::cocr {

namespace {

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

// The text of `rows` rows of prepared pixels, read as one block (small
// text enlarged).
std::optional<std::string> recognizeRows(tesseract::TessBaseAPI& engine, const std::uint8_t* pixels, int width,
    int rows)
{
    const double scale = smallTextScale(pixels, width, rows);
    GreyImage larger;
    if (scale > 1) {
        larger = enlarged(pixels, width, rows, scale);
        pixels = larger.pixels.data();
        width = larger.width;
        rows = larger.height;
    }
    engine.SetImage(pixels, width, rows, 1, width);
    engine.SetSourceResolution(static_cast<int>(kScreenPixelsPerInch * scale));
    if (engine.Recognize(nullptr) != 0)
        return std::nullopt;
    const std::unique_ptr<char[], TextRelease> text(engine.GetUTF8Text());
    if (!text)
        return std::nullopt;
    return std::string(text.get());
}

} // namespace

TesseractSettings screenTextSettings()
{
    return { .pageSegmentationMode = 6, .inkOnWhite = true, .eraseRules = true, .invertedRetry = false,
        .readByBands = true, .reuseBands = true, .singleThread = true, .loadParameters = {} };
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
    // Only what the kept engine read is kept: an engine of this call's own
    // may have loaded another model.
    const std::uint64_t engineLoad = lease.keptEngineLoad();
    const bool keepLines = settings.readByBands && settings.reuseBands && engineLoad != 0;
    const GreyImage unprepared = keepLines ? image : GreyImage {};
    if (settings.inkOnWhite)
        inkOnWhite(image);
    if (settings.eraseRules)
        eraseRules(image);
    engine->SetPageSegMode(static_cast<tesseract::PageSegMode>(settings.pageSegmentationMode));
    engine->SetVariable("tessedit_do_invert", settings.invertedRetry ? "1" : "0");
    if (!settings.readByBands)
        return recognizeRows(*engine, image.pixels.data(), image.width, image.height);
    if (!keepLines)
        return readTextLines(*engine, image, nullptr);
    const LineMemory memory { recognisedBands(), engineLoad, unprepared };
    return readTextLines(*engine, image, &memory);
}

} // namespace kastorel::cocr
