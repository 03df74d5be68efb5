/*
** The inside of the image-writer bridge, for the bridge itself and its
** tests: the growable output buffer, the write callback that fills it, and
** a hook that swaps the allocator so a failing growth can be provoked.
*/
#ifndef KASTOREL_CIMAGEWRITE_PRIVATE_H
#define KASTOREL_CIMAGEWRITE_PRIVATE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
** Output collected so far. Starts as {NULL, 0, 0, 0}; always
** 0 <= len <= cap, and data is NULL exactly while cap is 0. Once a growth
** has failed (the heap is exhausted, or the output would pass 2^31 - 1
** bytes), `failed` is 1 and every later chunk is dropped.
*/
typedef struct ks_buf {
    unsigned char* data;
    int32_t len;
    int32_t cap;
    int32_t failed;
} ks_buf;

/* The writer's callback: appends one chunk to the ks_buf at `context`. */
void ks_collect(void* context, void* data, int32_t size);

/*
** Replaces the function that grows the buffer (realloc unless replaced) and
** returns the one it replaces. For tests only: not safe to call while
** another thread is encoding.
*/
typedef void* (*ks_realloc_fn)(void* block, size_t size);
ks_realloc_fn ks_test_set_realloc(ks_realloc_fn fn);

#ifdef __cplusplus
}
#endif

#endif
