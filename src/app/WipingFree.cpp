// Freed memory is overwritten before the C library takes it back, for the whole program: the texts
// of entries and passwords pass through countless temporary buffers (Qt's strings, the widgets'
// text layouts, the field cipher's bytes), and once the lock has dropped the data, none of them may
// still hold a password or a title in the heap's free blocks. free() and realloc() stand in for the
// C library's own and hand over to it (__libc_free, __libc_realloc); every allocation path of glibc
// ends in one of them. A block that realloc moves is wiped after its bytes were copied.
//
// Under a sanitizer the sanitizer's allocator owns the heap: it is told instead to fill what is
// freed (max_free_fill_size), which its quarantine would otherwise keep as it was.

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLET_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLET_SANITIZED_HEAP 1
#endif
#endif

#if defined(QUILLET_SANITIZED_HEAP)

extern "C" const char *__asan_default_options()
{
    return "max_free_fill_size=2147483647:free_fill_byte=0";
}

#elif defined(__GLIBC__)

extern "C" {
void __libc_free(void *ptr);
void *__libc_malloc(size_t size);
void *__libc_realloc(void *ptr, size_t size);

void free(void *ptr)
{
    if (!ptr)
        return;
    explicit_bzero(ptr, malloc_usable_size(ptr));
    __libc_free(ptr);
}

void *realloc(void *ptr, size_t size)
{
    if (!ptr)
        return __libc_malloc(size);
    if (size == 0) {
        free(ptr);
        return nullptr;
    }
    const size_t usable = malloc_usable_size(ptr);
    if (size <= usable && size >= usable / 2)
        return ptr; // the block holds it already: nothing moves, nothing is left behind
    void *moved = __libc_malloc(size);
    if (!moved)
        return nullptr; // the old block stays the caller's, as realloc promises
    std::memcpy(moved, ptr, size < usable ? size : usable);
    free(ptr);
    return moved;
}

void *reallocarray(void *ptr, size_t count, size_t size)
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(ptr, bytes);
}
}

#endif
