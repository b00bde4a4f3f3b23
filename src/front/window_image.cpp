#include "front/window_image.hpp"

#include <cstring>
#include <new>

#include "platform/image_memory.hpp"

void WindowImage::Release::operator()(std::uint8_t* bytes) const {
    ::operator delete[](bytes, std::align_val_t{LARGE_PAGE_SIZE});
}

bool WindowImage::reset(std::uint32_t size) {
    bytes_.reset();
    size_ = 0;
    auto* bytes = static_cast<std::uint8_t*>(::operator new[](size, std::align_val_t{LARGE_PAGE_SIZE}, std::nothrow));
    if (bytes == nullptr) return false;
    bytes_.reset(bytes);
    size_ = size;
    // The advice goes before the fill: the fill is what first touches the pages.
    preferLargePages(bytes, size);
    std::memset(bytes, FILL_BYTE, size);
    return true;
}
