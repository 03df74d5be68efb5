// Recognises a frame's text through the OCR bridge (the ks_ocr_* functions)
// and normalises it. Every failure gives the empty text.
#pragma once

#include "Protocols/OCRProcessing.h"

namespace kastorel {

class OCRBridgeProcessor final : public OCRProcessing {
public:
    OCRBridgeProcessor() = default;

    // Whether the bridge can make an engine now. Worked out afresh, and
    // costly (it loads a model): read it once, at start.
    static bool isAvailable();

    // Blocks the calling thread for the whole recognition. Never throws.
    std::string recognizeText(const CapturedImage& image) override;
};

} // namespace kastorel
