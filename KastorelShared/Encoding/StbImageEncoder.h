// Encodes frames as JPEG files through the image-writer bridge.
#pragma once

#include "Protocols/ImageEncoding.h"

namespace kastorel {

class StbImageEncoder final : public ImageEncoding {
public:
    StbImageEncoder() = default;

    // Throws ImageEncodingError for an empty frame or when the writer fails.
    std::vector<std::uint8_t> encodeJPEG(const CapturedImage& image, double quality) override;

    // The writer's quality for a quality from 0 to 1: rounded half away from
    // zero, then held to 1...100.
    static int writerQuality(double quality);
};

} // namespace kastorel
