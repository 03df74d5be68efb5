// A scripted OCR bridge: answers what the test sets and records what the
// processor passed and released.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kastorel::testing {

struct FakeOcrBridge {
    // What the next calls answer.
    std::int32_t available = 1;
    std::int32_t result = 1;
    // The block's bytes, a NUL is added; nullopt hands out a null pointer.
    std::optional<std::string> text;
    std::int32_t reportedLength = -1; // -1: the text's own length

    // What the processor did.
    int recognizeCalls = 0;
    const std::uint8_t* data = nullptr;
    std::int32_t width = 0, height = 0, bytesPerRow = 0;
    int freeCalls = 0;
    const char* freedBlock = nullptr;
    const char* handedOutBlock = nullptr;

    // The one bridge the ks_ocr_* functions answer from; reset per test.
    static FakeOcrBridge& current();
};

} // namespace kastorel::testing
