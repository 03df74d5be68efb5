/*
** The image-writer bridge: runs stb_image_write's JPEG writer into a buffer
** on the runtime heap and hands that buffer to the caller.
**
** The writer delivers its output in many small chunks (most of the entropy
** coded data one byte at a time), so the buffer grows geometrically. It is
** never allocated before the first chunk: a refused image costs nothing.
** The writer is compiled into this file alone, with all of its settings at
** their defaults (no vertical flip), so no other code can change them.
*/
#include "CImageWrite.h"
#include "CImageWritePrivate.h"

#include <stdlib.h>
#include <string.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

static ks_realloc_fn ks_grow_block = realloc;

ks_realloc_fn ks_test_set_realloc(ks_realloc_fn fn)
{
    ks_realloc_fn previous = ks_grow_block;
    ks_grow_block = fn ? fn : realloc;
    return previous;
}

void ks_collect(void* context, void* data, int32_t size)
{
    ks_buf* buf = (ks_buf*)context;
    if (buf->failed)
        return;
    /* Worked out in 64 bits: the length and capacity are 32-bit, and an
    ** output that would outgrow them fails like an exhausted heap. */
    int64_t needed = (int64_t)buf->len + size;
    if (needed > INT32_MAX) {
        buf->failed = 1;
        return;
    }
    if (needed > buf->cap) {
        /* Doubling keeps the many one-byte chunks cheap; the first block is
        ** exactly the first chunk, since cap starts at 0. */
        int64_t doubled = (int64_t)buf->cap * 2;
        int64_t grown = doubled > needed ? (doubled < INT32_MAX ? doubled : INT32_MAX) : needed;
        unsigned char* block = (unsigned char*)ks_grow_block(buf->data, (size_t)grown);
        if (!block) {
            /* The old block stays in the buffer for the caller to free. */
            buf->failed = 1;
            return;
        }
        buf->data = block;
        buf->cap = (int32_t)grown;
    }
    memcpy(buf->data + buf->len, data, (size_t)size);
    buf->len += size;
}

int32_t ks_write_jpg_to_memory(int32_t w, int32_t h, int32_t comp, const uint8_t* data, int32_t quality,
    uint8_t** out, int32_t* out_len)
{
    if (!out || !out_len)
        return 0;
    *out = NULL;
    *out_len = 0;

    ks_buf buf = { NULL, 0, 0, 0 };
    int written = stbi_write_jpg_to_func(ks_collect, &buf, w, h, comp, data, quality);
    if (!written || buf.failed) {
        free(buf.data);
        return 0;
    }
    *out = buf.data;
    *out_len = buf.len;
    return 1;
}

void ks_free(void* p)
{
    free(p);
}
