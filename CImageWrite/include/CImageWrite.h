/*
** The image-writer bridge. Only integers and byte pointers cross it, so that
** the core library never sees the writer's own headers.
**
** Every function that hands something out returns 1 for success and 0 for
** failure. A null output pointer makes the call return 0 at once with
** nothing written; otherwise the outputs are first set to NULL and 0 and
** only a success replaces them.
*/
#ifndef KASTOREL_CIMAGEWRITE_H
#define KASTOREL_CIMAGEWRITE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
** Encodes w x h pixels of `comp` 8-bit channels, rows top first without
** padding, as a JPEG file in memory at `quality` (the writer's own scale,
** 1 to 100). On success *out holds the file and *out_len its length, above
** 0; release *out with ks_free and nothing else.
*/
int32_t ks_write_jpg_to_memory(int32_t w, int32_t h, int32_t comp, const uint8_t* data, int32_t quality,
    uint8_t** out, int32_t* out_len);

/* Releases a buffer from ks_write_jpg_to_memory. NULL does nothing. */
void ks_free(void* p);

#ifdef __cplusplus
}
#endif

#endif
