#include "platform/image_memory.hpp"

// Windows gives large pages only to a program holding the right to lock
// memory, and only through an allocation of its own: the image keeps the
// ordinary pages.
void preferLargePages(void*, std::size_t) {}
