#include "platform/windows/same_file.hpp"

namespace {

constexpr std::uint64_t UNKNOWN_VOLUME = 0;

bool sameState(const FileIdentity& a, const FileIdentity& b) {
    return a.stateKnown && b.stateKnown && a.size == b.size && a.created == b.created && a.written == b.written &&
           a.changed == b.changed;
}

} // namespace

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.file != b.file) return false;
    if (a.volume != UNKNOWN_VOLUME && b.volume != UNKNOWN_VOLUME) return a.volume == b.volume;
    return sameState(a, b);
}
