#include "platform/file_identity.hpp"

#include <windows.h>

#include "platform/windows/file_handle_identity.hpp"
#include "platform/windows/input_handle.hpp"
#include "platform/windows/wide_name.hpp"

namespace {

// True when name leads to the same disk file as handle.
bool nameIsHandle(const char* name, HANDLE handle) {
    FileHandleIdentity opened;
    FileHandleIdentity named;
    return identityOfHandle(handle, opened) && identityOfName(wideName(name).c_str(), named) && sameFile(opened, named);
}

} // namespace

bool pathExists(const char* path) {
    if (GetFileAttributesW(wideName(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    // Something is there that may not be looked at, or that another program
    // holds open without sharing.
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

bool isInputFile(const char* path) { return nameIsHandle(path, inputHandle()); }

// hexflat in.mot out.bin > out.bin. Only a disk file counts: a console, the
// NUL device and a pipe have no file of their own to be mixed into.
bool isStandardOutput(const char* path) { return nameIsHandle(path, GetStdHandle(STD_OUTPUT_HANDLE)); }
