// The processor used when no recognition engine can be made: every frame has
// no text.
#pragma once

#include "Protocols/OCRProcessing.h"

namespace kastorel {

class NoOpOCRProcessor final : public OCRProcessing {
public:
    NoOpOCRProcessor() = default;

    // The empty text, for any frame; reads nothing of it.
    std::string recognizeText(const CapturedImage&) override { return {}; }
};

} // namespace kastorel
