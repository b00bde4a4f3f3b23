#include "platform/image_file.hpp"

#include "platform/image_file_steps.hpp"

// The output-file policy, the same on every system: each system only takes
// the steps (platform/image_file_steps.hpp).

namespace {

enum class Way {
    NewFile, // written into a new file that takes the name once complete
    InPlace, // written into the found file itself, at the end
};

Way way = Way::NewFile;
bool replacing = false; // a file stands at the name that the new one replaces
bool regular = false;   // the found file is a regular file

} // namespace

ImageFileOpen openImageFile(const char* path) {
    const FoundOutput found = openFoundFile(path);
    if (found == FoundOutput::Unusable) return ImageFileOpen::Failed;
    // Asked again with the file open, so that a link to the input put at the
    // name since the question cannot make the input the output.
    if (foundFileIsInput()) return ImageFileOpen::IsInput;
    replacing = found != FoundOutput::Nothing;
    regular = found == FoundOutput::RegularFile;
    if (!replacing) {
        way = Way::NewFile;
        return makeNewFile(false) == NewFileMade::Made ? ImageFileOpen::Opened : ImageFileOpen::Failed;
    }
    // A device or a pipe has no folder to replace it in; another name of the
    // file would keep the old image; a new file that cannot carry the owner,
    // group or attributes, or a folder that forbids one, leaves only the
    // file itself to be written. A full disk is no reason to write in place:
    // the image would not fit there either, and the old one would be lost.
    way = Way::InPlace;
    if (regular && !foundFileHasOtherNames()) {
        const NewFileMade made = makeNewFile(true);
        if (made == NewFileMade::Failed) return ImageFileOpen::Failed;
        if (made == NewFileMade::Made) way = Way::NewFile;
    }
    return ImageFileOpen::Opened;
}

bool reserveImageFile(const std::uint8_t* image, std::uint32_t size) {
    if (way == Way::NewFile) return reserveNewFile(image, size);
    // A device or a pipe takes the image as it comes.
    return !regular || foundFileFits(size);
}

bool writeImageFile(const std::uint8_t* bytes, std::size_t n) {
    const bool written =
        way == Way::NewFile ? writeNewFile(bytes, n) && putNewFileInPlace(replacing) : writeFoundFile(bytes, n);
    return written && endImageFileSteps();
}

void discardImageFile() {
    discardImageFiles();
    (void)endImageFileSteps();
}
