// Recognises the text of a frame. Blocks its caller until recognition ends.
#pragma once

#include "Models/CapturedImage.h"

#include <string>

namespace kastorel {

class OCRProcessing {
public:
    virtual ~OCRProcessing() = default;

    // The recognised text, UTF-8. May throw.
    virtual std::string recognizeText(const CapturedImage& image) = 0;
};

} // namespace kastorel
