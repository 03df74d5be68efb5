// The settings were chosen by measuring rendered screen text at 12-16 pixels
// (bench/ocr): taking the frame as one block of text keeps the words of dark
// panels that the automatic layout analysis loses; enlarging the frame by
// half recovers a few more of the smallest words; one grey byte per pixel
// reads as well as colour and faster; OpenMP workers only burn CPU.
//
// No engine is kept between calls: every recognition loads the model
// afresh, so a model that is removed or added takes effect at the next call.
#include "TesseractRecognition.h"

#include "TesseractLanguages.h"

#include <tesseract/baseapi.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kastorel::cocr {

namespace {

// A screen's pixel density; Tesseract sizes some of its filters by it.
constexpr int kScreenPixelsPerInch = 96;

struct Raster {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> bytes;
};

// One byte per channel, rows packed; the frame's padding is never read.
Raster rasterFromBgra(const std::uint8_t* data, int width, int height, std::int32_t bytesPerRow, bool grey)
{
    Raster raster { width, height, grey ? 1 : 4, {} };
    raster.bytes.resize(static_cast<std::size_t>(width) * height * raster.channels);
    std::uint8_t* out = raster.bytes.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* pixel = data + static_cast<std::int64_t>(y) * bytesPerRow;
        for (int x = 0; x < width; ++x, pixel += 4) {
            const std::uint8_t b = pixel[0], g = pixel[1], r = pixel[2];
            if (grey) {
                *out++ = static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b) >> 8);
            } else {
                *out++ = r;
                *out++ = g;
                *out++ = b;
                *out++ = pixel[3];
            }
        }
    }
    return raster;
}

// Bilinear resize; glyph edges stay soft, which the recogniser prefers to
// the blocks that repeating pixels would give.
Raster resized(const Raster& source, double scale)
{
    Raster target { std::max(1, static_cast<int>(std::lround(source.width * scale))),
        std::max(1, static_cast<int>(std::lround(source.height * scale))), source.channels, {} };
    target.bytes.resize(static_cast<std::size_t>(target.width) * target.height * target.channels);
    const double xRatio = static_cast<double>(source.width) / target.width;
    const double yRatio = static_cast<double>(source.height) / target.height;
    const auto at = [&](int x, int y, int c) {
        return source.bytes[(static_cast<std::size_t>(y) * source.width + x) * source.channels + c];
    };
    std::uint8_t* out = target.bytes.data();
    for (int y = 0; y < target.height; ++y) {
        const double sy = std::clamp((y + 0.5) * yRatio - 0.5, 0.0, source.height - 1.0);
        const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, source.height - 1);
        const double fy = sy - y0;
        for (int x = 0; x < target.width; ++x) {
            const double sx = std::clamp((x + 0.5) * xRatio - 0.5, 0.0, source.width - 1.0);
            const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, source.width - 1);
            const double fx = sx - x0;
            for (int c = 0; c < source.channels; ++c) {
                const double top = at(x0, y0, c) + (at(x1, y0, c) - at(x0, y0, c)) * fx;
                const double bottom = at(x0, y1, c) + (at(x1, y1, c) - at(x0, y1, c)) * fx;
                *out++ = static_cast<std::uint8_t>(std::lround(top + (bottom - top) * fy));
            }
        }
    }
    return target;
}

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

struct EngineRelease {
    void operator()(tesseract::TessBaseAPI* engine) const
    {
        engine->End();
        delete engine;
    }
};
using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineRelease>;

struct TextRelease {
    void operator()(char* text) const { delete[] text; }
};

std::optional<std::string> chosenLanguage(std::filesystem::path& folder)
{
    const EnvironmentLookup environment = [](const char* name) { return std::getenv(name); };
    folder = tessdataFolder(environment);
    return chooseLanguage(profileLanguages(environment), installedLanguages(folder));
}

Engine makeEngine()
{
    std::filesystem::path folder;
    const std::optional<std::string> language = chosenLanguage(folder);
    if (!language)
        return nullptr;
    Engine engine(new tesseract::TessBaseAPI());
    // The recogniser's progress and warnings would otherwise go to stderr.
    engine->SetVariable("debug_file", "/dev/null");
    if (engine->Init(folder.c_str(), language->c_str(), tesseract::OEM_DEFAULT) != 0)
        return nullptr;
    return engine;
}

} // namespace

TesseractSettings screenTextSettings()
{
    return { .pageSegmentationMode = 6, .scale = 1.5, .singleThread = true, .grey = true };
}

TesseractSettings libraryDefaultSettings()
{
    return {};
}

bool engineAvailable()
{
    return makeEngine() != nullptr;
}

std::optional<std::string> recognizeBgra(const std::uint8_t* data, std::int32_t width, std::int32_t height,
    std::int32_t bytesPerRow, const TesseractSettings& settings)
{
    const CallingThreadOnly threads(settings.singleThread);
    Engine engine = makeEngine();
    if (!engine)
        return std::nullopt;

    Raster raster = rasterFromBgra(data, width, height, bytesPerRow, settings.grey);
    if (settings.scale != 1.0)
        raster = resized(raster, settings.scale);
    engine->SetPageSegMode(static_cast<tesseract::PageSegMode>(settings.pageSegmentationMode));
    engine->SetImage(raster.bytes.data(), raster.width, raster.height, raster.channels, raster.width * raster.channels);
    engine->SetSourceResolution(static_cast<int>(std::lround(kScreenPixelsPerInch * settings.scale)));
    if (engine->Recognize(nullptr) != 0)
        return std::nullopt;
    const std::unique_ptr<char[], TextRelease> text(engine->GetUTF8Text());
    if (!text)
        return std::nullopt;
    return std::string(text.get());
}

} // namespace kastorel::cocr
