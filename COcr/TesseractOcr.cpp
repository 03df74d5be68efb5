// The OCR bridge's C functions over the Tesseract backend. They keep the
// bridge's contract (outputs cleared first, 1 or 0, a malloc'd UTF-8 block
// with its NUL) and let no exception cross into C.
#include "COcr.h"

#include "TesseractRecognition.h"

#include <cstdlib>
#include <cstring>

extern "C" int32_t ks_ocr_available(void)
{
    try {
        return kastorel::cocr::engineAvailable() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t ks_ocr_recognize_bgra(const uint8_t* data, int32_t width, int32_t height, int32_t bytesPerRow,
    char** outUtf8, int32_t* outLen)
{
    if (!outUtf8 || !outLen)
        return 0;
    *outUtf8 = nullptr;
    *outLen = 0;
    if (!data || width <= 0 || height <= 0)
        return 0;

    try {
        const auto text = kastorel::cocr::recognizeBgra(data, width, height, bytesPerRow,
            kastorel::cocr::screenTextSettings());
        if (!text)
            return 0;
        char* block = static_cast<char*>(std::malloc(text->size() + 1));
        if (!block)
            return 0;
        std::memcpy(block, text->c_str(), text->size() + 1);
        *outUtf8 = block;
        *outLen = static_cast<int32_t>(text->size());
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" void ks_ocr_free(char* p)
{
    std::free(p);
}
