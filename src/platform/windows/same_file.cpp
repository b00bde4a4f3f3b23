/*
 * Compares file identifiers first, then volumes; when the volume answer is Untold, sameFile says
 * no while mayBeSameFile says yes unless the known sizes or times differ.
 */
#include "platform/windows/same_file.hpp"

namespace {

constexpr std::uint64_t UNKNOWN_VOLUME = 0;

enum class Volumes { Same, Apart, Untold };

Volumes compareVolumes(const FileIdentity& a, const FileIdentity& b) {
    if (a.volume != UNKNOWN_VOLUME && b.volume != UNKNOWN_VOLUME) {
        return a.volume == b.volume ? Volumes::Same : Volumes::Apart;
    }
    // Reached when either serial is 0: serials 5 and 0 with one folder empty give Untold, not
    // Apart.
    if (!a.mountFolder.empty() && !b.mountFolder.empty()) {
        return a.mountFolder == b.mountFolder ? Volumes::Same : Volumes::Apart;
    }
    return Volumes::Untold;
}

// State unread on either side proves no difference, so the result is false.
bool statesApart(const FileIdentity& a, const FileIdentity& b) {
    return a.stateKnown && b.stateKnown &&
           (a.size != b.size || a.created != b.created || a.written != b.written || a.changed != b.changed);
}

} // namespace

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.file == b.file && compareVolumes(a, b) == Volumes::Same;
}

bool mayBeSameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.file != b.file) return false;
    switch (compareVolumes(a, b)) {
    case Volumes::Same:
        return true;
    case Volumes::Apart:
        return false;
    case Volumes::Untold:
        break;
    }
    return !statesApart(a, b);
}
