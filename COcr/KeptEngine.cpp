// The kept engine sits behind one mutex. A lease holds it for a whole
// recognition, and the source is checked (a directory listing and a stat)
// at every lease, which costs microseconds against the milliseconds of a
// model load.
#include "KeptEngine.h"

#include "TesseractLanguages.h"

#include <tesseract/baseapi.h>

#include <cstdlib>
#include <exception>
#include <mutex>

namespace kastorel::cocr {

namespace {

struct KeptEngine {
    std::mutex mutex;
    Engine engine;
    std::optional<EngineSource> source;
    std::uint64_t loads = 0;
};

KeptEngine& keptEngine()
{
    // Never destroyed: a recognition on another thread may outlive the
    // static objects at exit.
    static KeptEngine* kept = new KeptEngine;
    return *kept;
}

} // namespace

void EngineRelease::operator()(tesseract::TessBaseAPI* engine) const
{
    engine->End();
    delete engine;
}

std::optional<EngineSource> currentEngineSource(const LoadParameters& loadParameters)
{
    const EnvironmentLookup environment = [](const char* name) { return std::getenv(name); };
    EngineSource source;
    source.folder = tessdataFolder(environment);
    const std::optional<std::string> language
        = chooseLanguage(profileLanguages(environment), installedLanguages(source.folder));
    if (!language)
        return std::nullopt;
    source.language = *language;
    const std::filesystem::path model = source.folder / (*language + ".traineddata");
    std::error_code error;
    source.modelSize = std::filesystem::file_size(model, error);
    if (error)
        return std::nullopt;
    source.modelWritten = std::filesystem::last_write_time(model, error);
    if (error)
        return std::nullopt;
    source.loadParameters = loadParameters;
    return source;
}

Engine loadEngine(const EngineSource& source)
{
    Engine engine(new tesseract::TessBaseAPI());
    // The recogniser's progress and warnings would otherwise go to stderr.
    engine->SetVariable("debug_file", "/dev/null");
    std::vector<std::string> names, values;
    for (const auto& [name, value] : source.loadParameters) {
        names.push_back(name);
        values.push_back(value);
    }
    if (engine->Init(source.folder.c_str(), source.language.c_str(), tesseract::OEM_DEFAULT, nullptr, 0, &names,
            &values, false)
        != 0)
        return nullptr;
    return engine;
}

EngineLease::EngineLease(const LoadParameters& loadParameters)
    : m_uncaughtOnEntry(std::uncaught_exceptions())
{
    const std::optional<EngineSource> source = currentEngineSource(loadParameters);
    if (!source)
        return;
    KeptEngine& kept = keptEngine();
    std::unique_lock lock(kept.mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        m_own = loadEngine(*source);
        m_engine = m_own.get();
        return;
    }
    if (!kept.engine || kept.source != source) {
        kept.engine.reset();
        kept.source.reset();
        kept.engine = loadEngine(*source);
        if (!kept.engine)
            return;
        kept.source = source;
        ++kept.loads;
    }
    m_engine = kept.engine.get();
    m_keptEngineLoad = kept.loads;
    m_keptEngineLent = true;
    lock.release();
}

EngineLease::~EngineLease()
{
    if (!m_keptEngineLent)
        return;
    KeptEngine& kept = keptEngine();
    if (std::uncaught_exceptions() > m_uncaughtOnEntry) {
        // Whatever the recognition left half done is not carried into the next one.
        kept.engine.reset();
        kept.source.reset();
    } else {
        m_engine->Clear();
    }
    kept.mutex.unlock();
}

} // namespace kastorel::cocr
