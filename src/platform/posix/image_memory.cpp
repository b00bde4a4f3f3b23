#include "platform/image_memory.hpp"

#include <sys/mman.h>

void preferLargePages(void* memory, std::size_t n) {
#if defined(MADV_HUGEPAGE)
    // Only the whole large pages inside the n bytes get one: a small window
    // takes no more memory than its size.
    (void)::madvise(memory, n, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)n;
#endif
}
