#include "platform/image_file.hpp"

#include "platform/image_file_steps.hpp"

// The output-file policy, the same on every system, and the one record of
// the run: each system only takes the steps (platform/image_file_steps.hpp).

namespace {

enum class Way {
    NewFile, // written into a new file that takes the name once complete
    InPlace, // written into the found file itself, at the end
};

// The handler of an ending signal reads it (discardNow), so it is plain data,
// and every change to it that the handler could see half-made is made with
// the endings held.
struct Run {
    ImageFileSteps* steps = nullptr;
    Way way = Way::NewFile;
    bool found = false;    // a file stood at the name
    bool regular = false;  // and it is a regular file
    bool made = false;     // the new file exists and is not yet the output
    bool reserved = false; // blocks may have been reserved past the found file's end
    std::uint64_t reservedSize = 0;
    FileState before{}; // the found file as the run found it, read again once its turn came
};

Run run;
ImageFileSteps* chosenSteps = nullptr;

class Held {
public:
    Held() { run.steps->holdEndings(); }
    ~Held() { run.steps->letEndingsAct(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// Undoes what the run did to the names and files, as far as it got: the new
// file goes, checked to be the very file made; the found file gets back only
// the blocks its reservation added past the end it has now, never a byte
// below that end, and the times as they stand before the blocks go. Also
// what an ending signal runs.
void discardNow() {
    ImageFileSteps& steps = *run.steps;
    if (run.made) (void)steps.removeHidden(ImageFile::New);
    if (run.reserved) {
        run.reserved = false;
        FileState now{};
        if (steps.describe(ImageFile::Found, now)) {
            steps.freePast(ImageFile::Found, now.size, run.reservedSize);
            (void)steps.setTimes(ImageFile::Found, now.times);
        }
    }
}

StepResult makeNewFile(bool likeFound) {
    const Held held; // the handler sees the file only together with the record of it
    const StepResult made = run.steps->makeNew(likeFound);
    run.made = made == StepResult::Done;
    return made;
}

// True when the file has blocks for exactly its bytes: no holes inside it,
// whose filling could not be told from its own blocks when they go back, and
// none past its end, which a reservation would take for its own.
bool blocksMatchSize(const FileState& file) {
    const std::uint64_t unit = file.blockUnit > 0 ? file.blockUnit : 512U;
    return file.allocated == (file.size + unit - 1) / unit * unit;
}

// Whether the free space of the found file's file system takes the image,
// where no reservation can say so: the blocks the file lacks, or on a
// copy-on-write file system all of them, and some room for the blocks that
// map them.
bool enoughFreeSpace(std::uint64_t size) {
    ImageFileSteps& steps = *run.steps;
    std::uint64_t free = 0;
    if (!steps.freeSpace(ImageFile::Found, free)) return true; // it cannot tell: the write will
    if (steps.copyOnWrite(ImageFile::Found)) {
        // The free space such a file system tells is an estimate, and its
        // own blocks that map the new ones come from the same space.
        return free >= size + size / 4 + (std::uint64_t{1} << 20);
    }
    const std::uint64_t allocated = run.before.allocated;
    if (allocated >= size) return true;
    return free >= size - allocated + size / 128 + 16 * run.before.blockUnit;
}

// Makes sure the image of size bytes can be written into the found regular
// file without changing what it holds, its size or its times.
bool foundFileFits(std::uint64_t size) {
    ImageFileSteps& steps = *run.steps;
    // What the write will take from the file (setuid, setgid, capabilities)
    // must go back after it, or the run is refused before it changed a byte.
    if (!steps.canRestoreAfterWrite(ImageFile::Found) || !steps.withinSizeLimit(size)) return false;
    // Runs that write this file in place take turns from here to their end,
    // so that two images never mix and no run gives back what another wrote.
    // What the file is like is read again once the turn is this run's.
    if (!steps.lock(ImageFile::Found)) return false;
    {
        const Held held;
        if (!steps.describe(ImageFile::Found, run.before)) return false;
    }
    // Setting the times it has tells whether the run may put them back: only
    // the file's owner may, and a reservation moves them.
    const bool timesGoBack = steps.setTimes(ImageFile::Found, run.before.times);
    if (timesGoBack && blocksMatchSize(run.before) && !steps.copyOnWrite(ImageFile::Found)) {
        const Held held;
        run.reserved = true; // also a reservation that failed half-way goes back
        run.reservedSize = size;
        const StepResult reserved = steps.reserve(ImageFile::Found, size, true);
        (void)steps.setTimes(ImageFile::Found, run.before.times);
        if (reserved != StepResult::Unsupported) return reserved == StepResult::Done;
        run.reserved = false;
    }
    return enoughFreeSpace(size);
}

// The new file, under its hidden name, takes the found file's place. Where
// the names can be exchanged in one step, the file then under the hidden
// name must be the found one: any other was put at the output's name
// meanwhile and gets it back. Elsewhere the name is checked, then replaced.
bool replaceFoundFile() {
    ImageFileSteps& steps = *run.steps;
    const StepResult exchanged = steps.exchange();
    if (exchanged == StepResult::Done) {
        if (!steps.standsAt(ImageName::Hidden, ImageFile::Found)) {
            (void)steps.exchange();
            return false;
        }
        // The new image is under the name: a hidden old file that cannot be
        // removed does not take that back.
        (void)steps.removeHidden(ImageFile::Found);
        return true;
    }
    if (exchanged != StepResult::Unsupported) return false;
    return steps.standsAt(ImageName::Output, ImageFile::Found) && steps.replace();
}

bool putNewFileInPlace(const std::uint8_t* bytes, std::size_t n) {
    ImageFileSteps& steps = *run.steps;
    // On the disk before it takes the name: a rename is only as durable as
    // what it renames.
    if (!steps.writeAt(ImageFile::New, bytes, n, 0) || !steps.setSize(ImageFile::New, n) ||
        !steps.restoreAfterWrite(ImageFile::New) || !steps.sync(ImageFile::New)) {
        return false;
    }
    {
        const Held held; // the name changes hands together with the record of it
        // Closed before it takes the name, so that an error that shows only
        // at the close (a network file system, a quota) keeps the old image.
        if (!steps.keepNew() || !steps.close(ImageFile::New)) return false;
        if (!(run.found ? replaceFoundFile() : steps.linkWithoutReplacing())) return false;
        run.made = false;
    }
    // The name survives a crash once its folder is on the disk too.
    return steps.syncFolder();
}

bool writeFoundFile(const std::uint8_t* bytes, std::size_t n) {
    ImageFileSteps& steps = *run.steps;
    if (!run.regular) {
        // A pipe, a terminal or /dev/null has nothing to sync.
        return steps.writeAt(ImageFile::Found, bytes, n, -1) && (!run.before.keepsData || steps.sync(ImageFile::Found));
    }
    {
        // A signal acts once the image is whole and synced under every name
        // of the file.
        const Held held;
        // The image's last byte goes first: a write that a limit refuses
        // beyond some size is refused there, before the rest of the old
        // image changed, and the reservation still goes back.
        if (n > 0 && !steps.writeAt(ImageFile::Found, bytes + n - 1, 1, static_cast<std::int64_t>(n - 1))) {
            return false;
        }
        run.reserved = false; // the reserved blocks are the image's from here on
        if (!steps.writeAt(ImageFile::Found, bytes, n, 0) || !steps.setSize(ImageFile::Found, n)) {
            // A disk that filled despite the check: no name shows a mixed image.
            (void)steps.setSize(ImageFile::Found, 0);
            return false;
        }
        if (!steps.restoreAfterWrite(ImageFile::Found) || !steps.sync(ImageFile::Found)) return false;
    }
    // A file moved onto the name meanwhile would leave the image under the
    // file's other names only.
    return steps.standsAt(ImageName::Output, ImageFile::Found);
}

// Closes what is open; false when a file could not be kept. From then on
// nothing guards the output. The endings are released outside any hold, so
// that a console event's handler never waits for a step that waits for it.
bool endRun() {
    ImageFileSteps& steps = *run.steps;
    steps.releaseEndings();
    const bool newKept = steps.close(ImageFile::New);
    const bool foundKept = steps.close(ImageFile::Found);
    return newKept && foundKept;
}

} // namespace

void useImageFileSteps(ImageFileSteps* steps) { chosenSteps = steps; }

ImageFileOpen openImageFile(const char* path) {
    run = Run{};
    run.steps = chosenSteps != nullptr ? chosenSteps : &systemImageFileSteps();
    ImageFileSteps& steps = *run.steps;
    steps.guardEndings(discardNow);
    const FoundAtName found = steps.openFound(path);
    if (found == FoundAtName::Unusable) return ImageFileOpen::Failed;
    run.found = found != FoundAtName::Nothing;
    run.regular = found == FoundAtName::Regular;
    // Asked again with the file open, so that a link to the input put at the
    // name since the question cannot make the input the output.
    if (run.found && steps.foundIsInput()) return ImageFileOpen::IsInput;
    if (!run.found) {
        run.way = Way::NewFile;
        return makeNewFile(false) == StepResult::Done ? ImageFileOpen::Opened : ImageFileOpen::Failed;
    }
    if (!steps.describe(ImageFile::Found, run.before)) return ImageFileOpen::Failed;
    // A device or a pipe has no folder to replace it in; another name of the
    // file would keep the old image; a new file that cannot carry the owner,
    // group or attributes, or a folder that forbids one, leaves only the
    // file itself to be written. A full disk is no reason to write in place:
    // the image would not fit there either, and the old one would be lost.
    run.way = Way::InPlace;
    if (run.regular && run.before.links <= 1) {
        const StepResult made = makeNewFile(true);
        if (made == StepResult::Done) {
            run.way = Way::NewFile;
        } else if (made != StepResult::NotAllowed) {
            return ImageFileOpen::Failed;
        }
    }
    return ImageFileOpen::Opened;
}

bool reserveImageFile(const std::uint8_t* image, std::uint32_t size) {
    ImageFileSteps& steps = *run.steps;
    if (run.way == Way::InPlace) {
        // A device or a pipe takes the image as it comes.
        return !run.regular || foundFileFits(size);
    }
    // A reservation past the limit succeeds, and the writes fail later.
    if (!steps.withinSizeLimit(size)) return false;
    const StepResult reserved = steps.reserve(ImageFile::New, size, false);
    if (reserved != StepResult::Unsupported) return reserved == StepResult::Done;
    // The image's bytes take the room instead, so that a full disk shows
    // before any record is read.
    return steps.writeAt(ImageFile::New, image, size, 0);
}

bool writeImageFile(const std::uint8_t* bytes, std::size_t n) {
    const bool written = run.way == Way::NewFile ? putNewFileInPlace(bytes, n) : writeFoundFile(bytes, n);
    return written && endRun();
}

void discardImageFile() {
    if (run.steps == nullptr) return; // no output was opened
    {
        const Held held;
        discardNow();
    }
    (void)endRun();
}
