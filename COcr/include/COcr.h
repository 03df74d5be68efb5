/*
** The OCR bridge. Only integers, byte pointers and a NUL-terminated UTF-8
** text cross it, so the core library never sees the recogniser's headers.
**
** Calls return 1 for success and 0 for failure. A null output pointer makes
** a call return 0 at once with nothing written; otherwise the outputs are
** first set to NULL and 0 and only a success replaces them.
*/
#ifndef KASTOREL_COCR_H
#define KASTOREL_COCR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when a recognition engine can be made now, else 0. */
int32_t ks_ocr_available(void);

/*
** Recognises the text of a frame of B, G, R, A pixels, `height` rows of
** `width` x 4 bytes, `bytesPerRow` apart (bytes beyond width x 4 are never
** read). On success *outUtf8 is a malloc'd UTF-8 text with its NUL and
** *outLen its length without the NUL; a frame without text gives a block
** holding only the NUL. Release the block with ks_ocr_free.
*/
int32_t ks_ocr_recognize_bgra(const uint8_t* data, int32_t width, int32_t height, int32_t bytesPerRow,
    char** outUtf8, int32_t* outLen);

/* Releases a text from ks_ocr_recognize_bgra. NULL is harmless. */
void ks_ocr_free(char* p);

#ifdef __cplusplus
}
#endif

#endif
