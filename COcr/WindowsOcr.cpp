// The OCR bridge of the Windows build, which has no recogniser: the
// system's OCR engine lives in the Windows Runtime, which this build's
// toolchain offers no interface to. Availability says so, so the engine
// runs with its no-op processor and captures carry empty text; the
// recognition call keeps the bridge's contract for any caller that tries
// it anyway.
#include "COcr.h"

#include <cstdlib>

extern "C" {

int32_t ks_ocr_available(void)
{
    return 0;
}

int32_t ks_ocr_recognize_bgra(const uint8_t*, int32_t, int32_t, int32_t, char** outUtf8, int32_t* outLen)
{
    if (!outUtf8 || !outLen)
        return 0;
    *outUtf8 = nullptr;
    *outLen = 0;
    return 0;
}

void ks_ocr_free(char* p)
{
    std::free(p);
}

} // extern "C"
