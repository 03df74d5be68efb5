// Stands in for the OCR bridge's library. The block it hands out is wiped
// when released, so a processor that read it after release would see junk
// (and the address sanitizer a use after free).
#include "FakeOcrBridge.h"

#include "COcr.h"

#include <cstdlib>
#include <cstring>

namespace kastorel::testing {

FakeOcrBridge& FakeOcrBridge::current()
{
    static FakeOcrBridge bridge;
    return bridge;
}

} // namespace kastorel::testing

using kastorel::testing::FakeOcrBridge;

extern "C" int32_t ks_ocr_available(void)
{
    return FakeOcrBridge::current().available;
}

extern "C" int32_t ks_ocr_recognize_bgra(const uint8_t* data, int32_t width, int32_t height, int32_t bytesPerRow,
    char** outUtf8, int32_t* outLen)
{
    FakeOcrBridge& bridge = FakeOcrBridge::current();
    ++bridge.recognizeCalls;
    bridge.data = data;
    bridge.width = width;
    bridge.height = height;
    bridge.bytesPerRow = bytesPerRow;
    *outUtf8 = nullptr;
    *outLen = 0;
    if (bridge.text) {
        char* block = static_cast<char*>(std::malloc(bridge.text->size() + 1));
        std::memcpy(block, bridge.text->c_str(), bridge.text->size() + 1);
        *outUtf8 = block;
        bridge.handedOutBlock = block;
        *outLen = bridge.reportedLength >= 0 ? bridge.reportedLength : static_cast<int32_t>(bridge.text->size());
    }
    return bridge.result;
}

extern "C" void ks_ocr_free(char* p)
{
    FakeOcrBridge& bridge = FakeOcrBridge::current();
    ++bridge.freeCalls;
    bridge.freedBlock = p;
    if (p)
        std::memset(p, 'X', std::strlen(p));
    std::free(p);
}
