// Starts a program on the driver's console and plays the part of the user
// and of the system at that console, for the end-to-end tests of the Windows
// program: it writes input events into the console (keys, focus, menu and
// mouse events) once the program waits for a key, or sends it a console
// control event, and it sets up the files and pipes the program is given.
//
//   hexflat_console_driver [steps] -- program arguments...
//     focus | menu | mouse     that input event
//     down:VK:CHAR, up:VK:CHAR a key going down or up: its virtual-key code
//                              and the character it types, in hexadecimal;
//                              down:43:3:ctrl is Ctrl-C typed as a key
//     ctrl-c-event             a Ctrl-C event sent to the console
//     wait-for:PATH            waits until a file PATH exists (one that
//                              the test makes once it has done its part)
//     --stdout=PATH            the program's standard output: PATH, created
//                              or cut to zero
//     --hold-for-writing=PATH  PATH held open for writing, shared, while the
//                              program runs
//     --pipe=NAME,FILE         a named pipe \\.\pipe\NAME that gets FILE's
//                              bytes once the program opens it, then closes;
//                              with steps, it closes after them
//     --ctrl-c-once-changed=FOLDER,MS
//                              once the pipe has closed, watches FOLDER and
//                              sends a Ctrl-C event MS milliseconds after
//                              any of its files first changes (appears,
//                              goes, or gets another size or write time):
//                              the event lands in the final write, the
//                              replace or the end; the program then has one
//                              second to end
//     --stale-hidden=NAME      before the program runs, puts a file at the
//                              hidden name its first new file beside NAME
//                              would take, as a run of that process id that
//                              crashed would have left it
//     --crash                  crashes at once, for the check that a crash
//                              ends the program without a debugger
//
// The steps are taken in order once the program waits for a key (the
// console's line input mode is off), or with --pipe once the program has
// read the pipe's bytes, so that they come in the middle of its run; a
// program that ends first gets none.
// The driver needs a console (under Wine: started on a terminal). The
// program's standard input is the console; its standard output and error
// are the driver's own unless --stdout says otherwise. Exits with the
// program's exit code; with 124 and a line on standard error when the
// console's input mode afterwards is not the mode it had before the program
// started, with 123 and a line on standard error when the program has not
// ended a second after a watched change's event (it is then ended), and
// with 125 and a line on standard error when it cannot set up.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int NOT_ENDED_AFTER_EVENT = 123;
constexpr int MODE_CHANGED = 124;
constexpr int SETUP_FAILED = 125;
constexpr DWORD WAIT_STEP_MS = 10;
constexpr DWORD WAIT_LIMIT_MS = 20000;
constexpr DWORD CONTROL_EVENT_WAIT_MS = 5000;
constexpr DWORD ENDED_AFTER_EVENT_MS = 1000;

[[noreturn]] void setupFailed(const std::string& what) {
    std::fprintf(stderr, "hexflat_console_driver: %s (error %lu)\n", what.c_str(), GetLastError());
    std::exit(SETUP_FAILED);
}

bool option(const char* argument, const char* name, std::string& value) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0) return false;
    value = argument + length;
    return true;
}

// main's arguments come in the system's code page; the tests give ASCII.
std::wstring wide(const char* text) {
    const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units > 0 ? units - 1 : 0), L'\0');
    if (units > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), units);
    return out;
}

INPUT_RECORD keyEvent(bool down, const std::string& keyText) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    char* next = nullptr;
    key.bKeyDown = down ? TRUE : FALSE;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = static_cast<WORD>(std::strtoul(keyText.c_str(), &next, 16));
    if (*next != ':') setupFailed("a key needs VK:CHAR: " + keyText);
    key.uChar.UnicodeChar = static_cast<WCHAR>(std::strtoul(next + 1, &next, 16));
    if (std::strcmp(next, ":ctrl") == 0) {
        key.dwControlKeyState = LEFT_CTRL_PRESSED;
    } else if (*next != '\0') {
        setupFailed("a key needs VK:CHAR: " + keyText);
    }
    key.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(key.wVirtualKeyCode, MAPVK_VK_TO_VSC));
    return record;
}

struct Step {
    bool controlEvent = false;
    std::wstring awaited; // a file waited for
    INPUT_RECORD record{};
};

Step stepFrom(const std::string& word) {
    Step step;
    if (word == "ctrl-c-event") {
        step.controlEvent = true;
    } else if (word == "focus") {
        step.record.EventType = FOCUS_EVENT;
        step.record.Event.FocusEvent.bSetFocus = TRUE;
    } else if (word == "menu") {
        step.record.EventType = MENU_EVENT;
        step.record.Event.MenuEvent.dwCommandId = 0x100;
    } else if (word == "mouse") {
        step.record.EventType = MOUSE_EVENT;
        step.record.Event.MouseEvent.dwMousePosition = COORD{3, 1};
        step.record.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
    } else if (word.rfind("wait-for:", 0) == 0) {
        step.awaited = wide(word.substr(9).c_str());
    } else if (word.rfind("down:", 0) == 0) {
        step.record = keyEvent(true, word.substr(5));
    } else if (word.rfind("up:", 0) == 0) {
        step.record = keyEvent(false, word.substr(3));
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        setupFailed("no such step: " + word);
    }
    return step;
}

// The driver stays through the events it sends to its console.
BOOL WINAPI stayOnControlEvent(DWORD) { return TRUE; }

HANDLE inheritable(HANDLE handle) {
    if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) setupFailed("handle inheritance");
    return handle;
}

HANDLE openConsole(const wchar_t* name) {
    const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) setupFailed("the driver has no console");
    return handle;
}

// A Windows command line that the C runtime splits back into these words.
std::wstring quoted(const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and one more makes the quote literal.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Feeds a named pipe on a thread of its own: the program opens it as its
// input and reads it to its end.
struct PipeFeed {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    std::string bytes;
    HANDLE read = nullptr;  // set once the program has read the bytes
    HANDLE close = nullptr; // set when the pipe may close
};

DWORD WINAPI feedPipe(void* context) {
    auto* feed = static_cast<PipeFeed*>(context);
    if (ConnectNamedPipe(feed->pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
        DWORD put = 0;
        WriteFile(feed->pipe, feed->bytes.data(), static_cast<DWORD>(feed->bytes.size()), &put, nullptr);
        FlushFileBuffers(feed->pipe); // until the program has read them
    }
    SetEvent(feed->read);
    WaitForSingleObject(feed->close, INFINITE);
    CloseHandle(feed->pipe);
    return 0;
}

void startPipeFeed(const std::string& value, PipeFeed& feed) {
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) setupFailed("--pipe needs NAME,FILE");
    std::ifstream file(value.substr(comma + 1), std::ios::binary);
    if (!file) setupFailed("no file " + value.substr(comma + 1));
    feed.bytes.assign(std::istreambuf_iterator<char>(file), {});
    const std::wstring name = L"\\\\.\\pipe\\" + wide(value.substr(0, comma).c_str());
    feed.pipe =
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    if (feed.pipe == INVALID_HANDLE_VALUE) setupFailed("the named pipe cannot be made");
    feed.read = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    feed.close = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (feed.read == nullptr || feed.close == nullptr) setupFailed("no events for the pipe");
    const HANDLE thread = CreateThread(nullptr, 0, feedPipe, &feed, 0, nullptr);
    if (thread == nullptr) setupFailed("no thread for the pipe");
    CloseHandle(thread);
}

// A test that gives up on the driver ends it; the program goes with it.
void endsWithTheDriver(HANDLE program) {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job == nullptr || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, program)) {
        setupFailed("no job for the program");
    }
}

// True once the program reads single keys: line input is off.
bool waitsForKey(HANDLE input) {
    DWORD mode = 0;
    return GetConsoleMode(input, &mode) && (mode & ENABLE_LINE_INPUT) == 0;
}

// True once the steps may come: the program waits for a key, or it has read
// the pipe that is fed to it.
bool readyForSteps(HANDLE input, const PipeFeed& feed) {
    if (feed.read != nullptr) return WaitForSingleObject(feed.read, 0) == WAIT_OBJECT_0;
    return waitsForKey(input);
}

void takeSteps(const std::vector<Step>& steps, HANDLE input, const PipeFeed& feed, HANDLE program) {
    if (steps.empty()) return;
    for (DWORD waited = 0; !readyForSteps(input, feed); waited += WAIT_STEP_MS) {
        if (waited >= WAIT_LIMIT_MS || WaitForSingleObject(program, WAIT_STEP_MS) == WAIT_OBJECT_0) return;
    }
    for (const Step& step : steps) {
        DWORD written = 0;
        if (!step.awaited.empty()) {
            for (DWORD waited = 0; GetFileAttributesW(step.awaited.c_str()) == INVALID_FILE_ATTRIBUTES;
                 waited += WAIT_STEP_MS) {
                if (waited >= WAIT_LIMIT_MS) setupFailed("no file came to wait for");
                Sleep(WAIT_STEP_MS);
            }
        } else if (step.controlEvent) {
            if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) setupFailed("the Ctrl-C event cannot be sent");
            // The event reaches the program on a thread of its own, some
            // time later: it is given that time to end before the next step
            // or the pipe's end.
            WaitForSingleObject(program, CONTROL_EVENT_WAIT_MS);
        } else if (!WriteConsoleInputW(input, &step.record, 1, &written) || written != 1) {
            setupFailed("the event cannot be written into the console");
        }
    }
}

// Each file of a folder by name, with its size and write time.
std::map<std::wstring, std::pair<std::uint64_t, std::uint64_t>> folderState(const std::wstring& folder) {
    std::map<std::wstring, std::pair<std::uint64_t, std::uint64_t>> state;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return state;
    do {
        state[entry.cFileName] = {static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32 | entry.nFileSizeLow,
                                  static_cast<std::uint64_t>(entry.ftLastWriteTime.dwHighDateTime) << 32 |
                                      entry.ftLastWriteTime.dwLowDateTime};
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return state;
}

// A folder watched for its first change, and how long after it the Ctrl-C
// event comes.
struct Watch {
    std::wstring folder;
    DWORD delay = 0;
    std::map<std::wstring, std::pair<std::uint64_t, std::uint64_t>> before;
};

Watch watchFrom(const std::string& value) {
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) setupFailed("--ctrl-c-once-changed needs FOLDER,MS");
    Watch watch;
    watch.folder = wide(value.substr(0, comma).c_str());
    watch.delay = static_cast<DWORD>(std::strtoul(value.c_str() + comma + 1, nullptr, 10));
    watch.before = folderState(watch.folder);
    return watch;
}

// Sends the Ctrl-C event the delay after the folder first changes, and gives
// the program a second to end then; false when it did not.
bool controlEventOnceChanged(const Watch& watch, HANDLE program) {
    for (DWORD waited = 0; folderState(watch.folder) == watch.before; ++waited) {
        if (waited >= WAIT_LIMIT_MS || WaitForSingleObject(program, 1) == WAIT_OBJECT_0) return true;
    }
    if (watch.delay > 0) Sleep(watch.delay);
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) setupFailed("the Ctrl-C event cannot be sent");
    if (WaitForSingleObject(program, ENDED_AFTER_EVENT_MS) == WAIT_OBJECT_0) return true;
    std::fprintf(stderr, "hexflat_console_driver: the program had not ended %lu ms after the Ctrl-C event\n",
                 ENDED_AFTER_EVENT_MS);
    TerminateProcess(program, NOT_ENDED_AFTER_EVENT);
    return false;
}

// The hidden name of the first new file that the process makes beside name:
// .NAME.hexflat-PID-0 in name's folder.
void putStaleHiddenFile(const std::string& name, DWORD processId) {
    const std::size_t separator = name.find_last_of("\\/:");
    const std::size_t start = separator == std::string::npos ? 0 : separator + 1;
    const std::string hidden =
        name.substr(0, start) + "." + name.substr(start) + ".hexflat-" + std::to_string(processId) + "-0";
    std::ofstream(hidden, std::ios::binary) << "stale";
    if (!std::ifstream(hidden)) setupFailed("no stale file " + hidden);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Step> steps;
    std::string stdoutPath;
    std::string held;
    std::string watched;
    std::string stale;
    PipeFeed feed;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        std::string value;
        if (std::strcmp(argv[i], "--crash") == 0) {
            *static_cast<volatile int*>(nullptr) = 1;
        } else if (option(argv[i], "--stdout=", value)) {
            stdoutPath = value;
        } else if (option(argv[i], "--hold-for-writing=", value)) {
            held = value;
        } else if (option(argv[i], "--ctrl-c-once-changed=", value)) {
            watched = value;
        } else if (option(argv[i], "--stale-hidden=", value)) {
            stale = value;
        } else if (option(argv[i], "--pipe=", value)) {
            startPipeFeed(value, feed);
        } else {
            steps.push_back(stepFrom(argv[i]));
        }
    }
    if (i + 1 >= argc) setupFailed("no program after --");

    SetConsoleCtrlHandler(stayOnControlEvent, TRUE);
    const HANDLE input = inheritable(openConsole(L"CONIN$"));

    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!stdoutPath.empty()) {
        output = CreateFileW(wide(stdoutPath.c_str()).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (output == INVALID_HANDLE_VALUE) setupFailed("no file " + stdoutPath);
    }
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (!held.empty()) {
        holder = CreateFileW(wide(held.c_str()).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (holder == INVALID_HANDLE_VALUE) setupFailed("cannot hold " + held);
    }

    std::wstring line;
    for (int j = i + 1; j < argc; ++j) line += (line.empty() ? L"" : L" ") + quoted(wide(argv[j]));
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = input;
    start.hStdOutput = inheritable(output);
    start.hStdError = inheritable(GetStdHandle(STD_ERROR_HANDLE));
    DWORD modeBefore = 0;
    if (!GetConsoleMode(input, &modeBefore)) setupFailed("the console's input mode cannot be read");
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &start,
                        &process)) {
        setupFailed("the program cannot be started");
    }
    endsWithTheDriver(process.hProcess);
    if (!stale.empty()) putStaleHiddenFile(stale, process.dwProcessId);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    takeSteps(steps, input, feed, process.hProcess);
    // Seen once the program has read the pipe and before the pipe closes,
    // so that the watch sees the changes of the image's write alone.
    if (!watched.empty() && feed.read != nullptr) {
        const HANDLE either[] = {feed.read, process.hProcess};
        WaitForMultipleObjects(2, either, FALSE, WAIT_LIMIT_MS);
    }
    const Watch watch = watched.empty() ? Watch{} : watchFrom(watched);
    if (feed.close != nullptr) SetEvent(feed.close);
    if (!watched.empty() && !controlEventOnceChanged(watch, process.hProcess)) return NOT_ENDED_AFTER_EVENT;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);

    DWORD modeAfter = 0;
    GetConsoleMode(input, &modeAfter);
    if (modeAfter != modeBefore) {
        std::fprintf(stderr, "hexflat_console_driver: console input mode 0x%lX before the program, 0x%lX after\n",
                     modeBefore, modeAfter);
        return MODE_CHANGED;
    }
    return static_cast<int>(code);
}
