// Turns a frame into the bytes of a JPEG file.
#pragma once

#include "Models/CapturedImage.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

namespace kastorel {

// The encoder's one failure. All values are equal.
class ImageEncodingError : public std::exception {
public:
    enum Case { encodeFailed };

    Case kind() const { return encodeFailed; }
    const char* what() const noexcept override { return "JPEG encoding failed"; }
    friend bool operator==(const ImageEncodingError&, const ImageEncodingError&) { return true; }
};

class ImageEncoding {
public:
    virtual ~ImageEncoding() = default;

    // `quality` from 0 to 1. Throws ImageEncodingError.
    virtual std::vector<std::uint8_t> encodeJPEG(const CapturedImage& image, double quality) = 0;
};

} // namespace kastorel

template<>
struct std::hash<kastorel::ImageEncodingError> {
    std::size_t operator()(const kastorel::ImageEncodingError&) const noexcept { return std::hash<int>{}(0); }
};
