#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr std::uint8_t FILL_BYTE = 0xFF;

// The image of the address window in memory: byte k stands for address
// start + k, and holds FILL_BYTE until a record puts a byte there.
class WindowImage {
public:
    // Makes the image size bytes of FILL_BYTE, in fresh memory that the
    // system may back with large pages (platform/image_memory.hpp). False,
    // with an empty image, when there is not the memory for it.
    bool reset(std::uint32_t size);

    const std::uint8_t* data() const { return bytes_.get(); }
    std::uint8_t* data() { return bytes_.get(); }
    std::uint32_t size() const { return size_; }

private:
    struct Release {
        void operator()(std::uint8_t* bytes) const;
    };
    std::unique_ptr<std::uint8_t[], Release> bytes_;
    std::uint32_t size_ = 0;
};
