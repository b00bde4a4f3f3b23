#include "front/window_image.hpp"

#include <cstring>

void WindowImage::place(std::uint32_t offset, const std::uint8_t* bytes, std::size_t n) {
    if (n == 0 || offset >= bytes_.size()) return;
    const std::size_t room = bytes_.size() - offset;
    std::memcpy(bytes_.data() + offset, bytes, n < room ? n : room);
}
