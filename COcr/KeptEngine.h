// One loaded Tesseract engine kept between recognitions. Loading the model
// costs about a twentieth of a screen's recognition; the engine is used
// again for as long as what it was loaded from stays the same, so a model
// that is added, removed or replaced still takes effect at the next call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace kastorel::cocr {

using LoadParameters = std::vector<std::pair<std::string, std::string>>;

// What an engine is loaded from: the model file of the chosen language, as
// it is on disk, and the parameters that only take effect when it loads.
struct EngineSource {
    std::filesystem::path folder;
    std::string language;
    std::uintmax_t modelSize = 0;
    std::filesystem::file_time_type modelWritten;
    LoadParameters loadParameters;

    bool operator==(const EngineSource&) const = default;
};

// The source an engine would be loaded from now; nullopt when no model of
// any usable language is installed.
std::optional<EngineSource> currentEngineSource(const LoadParameters& loadParameters);

struct EngineRelease {
    void operator()(tesseract::TessBaseAPI* engine) const;
};
using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineRelease>;

// A loaded engine of `source`; null when the model does not load.
Engine loadEngine(const EngineSource& source);

// The use of an engine for one recognition. The kept engine is lent when
// no other thread is using it (and reloaded first if its source changed);
// a caller on another thread meanwhile gets an engine of its own rather
// than waiting. The engine's image and results are cleared on return, and
// an engine whose recognition failed by an exception is not kept.
class EngineLease {
public:
    explicit EngineLease(const LoadParameters& loadParameters);
    ~EngineLease();
    EngineLease(const EngineLease&) = delete;
    EngineLease& operator=(const EngineLease&) = delete;

    // Null when no engine can be loaded.
    tesseract::TessBaseAPI* engine() const { return m_engine; }
    // Which load of the kept engine this is, counting from 1: what one load
    // read holds for as long as it is kept. 0 for an engine of the lease's
    // own.
    std::uint64_t keptEngineLoad() const { return m_keptEngineLoad; }

private:
    tesseract::TessBaseAPI* m_engine = nullptr;
    Engine m_own;
    bool m_keptEngineLent = false;
    std::uint64_t m_keptEngineLoad = 0;
    int m_uncaughtOnEntry = 0;
};

} // namespace kastorel::cocr
