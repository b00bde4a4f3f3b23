#pragma once

#include <cstddef>
#include <cstdint>

// The small steps of the output file's life, each taken with one system's
// calls; platform/image_file.cpp is the policy that puts them in order and
// makes every decision, the same on every system. A step decides nothing: it
// does one thing and tells how it went. The tests run the policy over a fake
// of them.
//
// They work on the process's two files: the found file, which stands at the
// output's name when the run opens it, and the new file, which the run makes
// beside it. Two names matter: the output's (every link followed) and the
// new file's hidden one beside it.

enum class ImageFile { Found, New };
enum class ImageName { Output, Hidden };

enum class FoundAtName {
    Nothing,  // no file at the name
    Regular,  // a file of its own, opened for writing and left unchanged
    Other,    // a device or a pipe, opened for writing
    Unusable, // cannot be opened for writing, or no file may stand there
};

// How a step went, in the terms the policy decides by.
enum class StepResult {
    Done,
    NotAllowed,  // the folder's or the file's rules, or what the file has cannot be carried
    Unsupported, // the file system has no such call
    Failed,      // anything else: a full disk, a limit, an error
};

// A file's times as the system tells them, to be set again unchanged.
struct FileTimes {
    std::int64_t accessed[2];
    std::int64_t modified[2];
};

// What a file is like at one moment.
struct FileState {
    std::uint64_t size;
    std::uint64_t allocated; // bytes its blocks take on the disk
    std::uint64_t blockUnit; // the size of one of its file system's blocks
    std::uint64_t links;     // the names it has
    bool keepsData;          // a regular file or a disk, which a sync puts on the disk
    FileTimes times;
};

class ImageFileSteps {
public:
    virtual ~ImageFileSteps() = default;

    // From here until releaseEndings, a signal or console event that ends
    // the process runs discard first; discard calls only steps that such a
    // handler may run. Both are called outside any hold: a system may run
    // the handler holding a lock that installing or removing it waits for.
    virtual void guardEndings(void (*discard)()) = 0;
    virtual void releaseEndings() = 0;
    // Hold the ending signals or events back, nested, so that what lies
    // between is never split by one; they act once the last hold is let go.
    virtual void holdEndings() = 0;
    virtual void letEndingsAct() = 0;

    // Follows the links from path, where the system would follow them for
    // this user, to the name that holds the file and the folder it is in,
    // held from then on; opens what stands there for writing without
    // changing it. Unusable also where the system would refuse to open it.
    virtual FoundAtName openFound(const char* path) = 0;
    // True when the found file is the open input, by whichever name.
    virtual bool foundIsInput() = 0;
    virtual bool describe(ImageFile file, FileState& state) = 0;
    // True on a file system that writes every changed block anew.
    virtual bool copyOnWrite(ImageFile file) = 0;
    // The bytes free on the file's file system; false when it cannot tell.
    virtual bool freeSpace(ImageFile file, std::uint64_t& bytes) = 0;
    // False when the process may not make a file of size bytes.
    virtual bool withinSizeLimit(std::uint64_t size) = 0;

    // Makes the new file in the folder of the output's name, seen by nobody:
    // without a name where the file system has such files, else under a
    // unique hidden name. likeFound gives it the found file's permission
    // bits, owner, group, inode flags and extended attributes, its ACL
    // exactly; NotAllowed where it cannot carry them all, or where the
    // folder would let no file made there take the output's name. Leaves
    // nothing behind when it is not Done.
    virtual StepResult makeNew(bool likeFound) = 0;
    // Room for size bytes on the disk; keepSize leaves the file's size as it is.
    virtual StepResult reserve(ImageFile file, std::uint64_t size, bool keepSize) = 0;
    // Writes n bytes at offset, or in sequence where offset is negative.
    virtual bool writeAt(ImageFile file, const std::uint8_t* bytes, std::size_t n, std::int64_t offset) = 0;
    virtual bool setSize(ImageFile file, std::uint64_t size) = 0;
    // Sets again on the file what a write to it took away from what it was
    // given (setuid and setgid bits, file capabilities); true where nothing,
    // as on a system whose writes take nothing away.
    virtual bool restoreAfterWrite(ImageFile /*file*/) { return true; }
    // True where what a write would take from the file can be set again
    // after it, tried without changing the file.
    virtual bool canRestoreAfterWrite(ImageFile /*file*/) { return true; }
    // Gives back the blocks past end, up to upTo, without changing the size.
    virtual void freePast(ImageFile file, std::uint64_t end, std::uint64_t upTo) = 0;
    virtual bool setTimes(ImageFile file, const FileTimes& times) = 0;
    virtual bool sync(ImageFile file) = 0;
    // Waits for the file's advisory lock, held until it is closed; true also
    // where its file system has no locks.
    virtual bool lock(ImageFile file) = 0;
    // True while the name leads to the file.
    virtual bool standsAt(ImageName name, ImageFile file) = 0;
    // Gives the new file its hidden name where it has none yet, and makes it
    // one to keep: from here on it stays when the process ends.
    virtual bool keepNew() = 0;
    // Closes the file; true where it is not open.
    virtual bool close(ImageFile file) = 0;
    // Exchanges the hidden name and the output's in one step.
    virtual StepResult exchange() = 0;
    // Puts the file under the hidden name at the output's name, replacing
    // what stands there.
    virtual bool replace() = 0;
    // Puts the file under the hidden name at the output's name only where
    // nothing stands.
    virtual bool linkWithoutReplacing() = 0;
    // Removes the hidden name only while it leads to the file; true when it
    // no longer does.
    virtual bool removeHidden(ImageFile file) = 0;
    // Puts the names of the output's folder on the disk, where its file
    // system can.
    virtual bool syncFolder() = 0;
};

// This system's steps.
ImageFileSteps& systemImageFileSteps();
