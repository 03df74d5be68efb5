// The bridge hands out a malloc'd block that only the bridge may free. It
// is decoded up to its first NUL (the length output is not trusted), with
// U+FFFD for ill-formed UTF-8, normalised, and only then released.
#include "OCR/OCRBridgeProcessor.h"

#include "COcr.h"
#include "OCR/OCRTextNormalizer.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace kastorel {

namespace {

struct BridgeTextRelease {
    void operator()(char* block) const { ks_ocr_free(block); }
};

std::string wellFormedUtf8(const char* text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    std::string decoded;
    decoded.reserve(static_cast<std::size_t>(length));
    for (std::int32_t index = 0; index < length;) {
        UChar32 scalar = 0;
        U8_NEXT_OR_FFFD(bytes, index, length, scalar);
        std::uint8_t encoded[U8_MAX_LENGTH];
        std::int32_t encodedLength = 0;
        U8_APPEND_UNSAFE(encoded, encodedLength, scalar);
        decoded.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(encodedLength));
    }
    return decoded;
}

bool fitsInt32(std::int64_t value)
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

} // namespace

bool OCRBridgeProcessor::isAvailable()
{
    return ks_ocr_available() != 0;
}

std::string OCRBridgeProcessor::recognizeText(const CapturedImage& image)
{
    // The bridge takes 32-bit numbers; a frame beyond them has no text.
    if (!fitsInt32(image.width()) || !fitsInt32(image.height()) || !fitsInt32(image.bytesPerRow()))
        return {};

    char* text = nullptr;
    std::int32_t length = 0;
    const std::int32_t recognized = ks_ocr_recognize_bgra(image.bytes().data(),
        static_cast<std::int32_t>(image.width()), static_cast<std::int32_t>(image.height()),
        static_cast<std::int32_t>(image.bytesPerRow()), &text, &length);
    const std::unique_ptr<char, BridgeTextRelease> block(text);
    if (recognized == 0 || !block)
        return {};
    return OCRTextNormalizer::normalize(wellFormedUtf8(block.get()));
}

} // namespace kastorel
