#include "bridge/child_process.h"

#include <vector>

namespace quarn {
namespace {

// The distinct standard handles of `how`, none and invalid ones left out: a
// handle list may name each handle once only.
size_t HandlesToInherit(const ChildStart& how, HANDLE (&handles)[3]) {
    size_t count = 0;
    for (HANDLE handle : {how.input, how.output, how.error}) {
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
        bool seen = false;
        for (size_t i = 0; i < count; ++i) seen = seen || handles[i] == handle;
        if (!seen) handles[count++] = handle;
    }
    return count;
}

// Makes the handles inheritable for one start and gives each its earlier
// state back afterwards. A handle that stays inheritable would go to every
// child any other thread of the host starts meanwhile, and such a child
// would keep a capture file open long after the tool has ended.
class InheritableForStart {
public:
    InheritableForStart(const HANDLE* handles, size_t count) : handles_(handles), count_(count) {
        for (size_t i = 0; i < count_; ++i) {
            DWORD flags = 0;
            wasInheritable_[i] = ::GetHandleInformation(handles_[i], &flags) && (flags & HANDLE_FLAG_INHERIT);
            if (!wasInheritable_[i]) ::SetHandleInformation(handles_[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        }
    }
    ~InheritableForStart() {
        for (size_t i = 0; i < count_; ++i) {
            if (!wasInheritable_[i]) ::SetHandleInformation(handles_[i], HANDLE_FLAG_INHERIT, 0);
        }
    }
    InheritableForStart(const InheritableForStart&) = delete;
    InheritableForStart& operator=(const InheritableForStart&) = delete;

private:
    const HANDLE* handles_;
    size_t count_;
    bool wasInheritable_[3] = {};
};

class AttributeList {
public:
    ~AttributeList() {
        if (initialised_) ::DeleteProcThreadAttributeList(list());
    }
    // A list that hands the child exactly `handles`.
    bool Inherit(HANDLE* handles, size_t count) {
        SIZE_T bytes = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
        storage_.resize(bytes);
        if (!::InitializeProcThreadAttributeList(list(), 1, 0, &bytes)) return false;
        initialised_ = true;
        return ::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                           count * sizeof(HANDLE), nullptr, nullptr) != 0;
    }
    LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

private:
    std::vector<char> storage_;
    bool initialised_ = false;
};

// One try; ERROR_SUCCESS with `started` filled, or why it failed.
DWORD StartOnce(const ChildStart& how, const ProcessStartCalls& calls, PROCESS_INFORMATION& started) {
    HANDLE handles[3];
    const size_t count = how.inheritEverything ? 0 : HandlesToInherit(how, handles);

    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | (how.hidden ? STARTF_USESHOWWINDOW : 0);
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = how.input;
    startup.StartupInfo.hStdOutput = how.output;
    startup.StartupInfo.hStdError = how.error;
    DWORD flags = how.creationFlags;
    if (how.environment != nullptr) flags |= CREATE_UNICODE_ENVIRONMENT;
    AttributeList attributes;
    if (count > 0) {
        if (!attributes.Inherit(handles, count)) return ::GetLastError();
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList = attributes.list();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    const BOOL inherit = how.inheritEverything || count > 0;

    // CreateProcessW may write into the command line: it gets its own copy.
    std::vector<wchar_t> command(how.commandLine.begin(), how.commandLine.end());
    command.push_back(L'\0');
    InheritableForStart inheritable(handles, count);
    // The process and thread handles themselves are never inheritable.
    // CreateProcessW takes the environment block as writable memory.
    void* environment = const_cast<wchar_t*>(how.environment);
    if (!calls.createProcess(how.program, command.data(), nullptr, nullptr, inherit, flags, environment, nullptr,
                             &startup.StartupInfo, &started)) {
        const DWORD error = ::GetLastError();
        return error == ERROR_SUCCESS ? ERROR_INTERNAL_ERROR : error;
    }
    return ERROR_SUCCESS;
}

}  // namespace

bool IsLastingStartFailure(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        case ERROR_DIRECTORY:
            return true;
        default:
            return false;
    }
}

ProcessStartCalls SystemProcessStartCalls() { return {&::CreateProcessW, &::Sleep}; }

bool ChildProcess::Start(const ChildStart& how, const ProcessStartCalls& calls) {
    thread_.reset();
    process_.reset();
    for (int attempt = 1;; ++attempt) {
        PROCESS_INFORMATION started = {};
        const DWORD error = StartOnce(how, calls, started);
        if (error == ERROR_SUCCESS) {
            process_.reset(started.hProcess);
            thread_.reset(started.hThread);
            return true;
        }
        if (attempt == kStartTries || IsLastingStartFailure(error)) {
            ::SetLastError(error);
            return false;
        }
        calls.sleep(kStartPauseMilliseconds[attempt - 1]);
    }
}

bool ChildProcess::Wait(DWORD milliseconds, DWORD* exitCode) const {
    if (!process_ || ::WaitForSingleObject(process_.get(), milliseconds) != WAIT_OBJECT_0) return false;
    if (exitCode != nullptr && !::GetExitCodeProcess(process_.get(), exitCode)) *exitCode = STILL_ACTIVE;
    return true;
}

void ChildProcess::Terminate() const {
    if (process_ && ::TerminateProcess(process_.get(), 1)) {
        // The end is immediate but not synchronous: only then are the
        // process's own handles (its output file among them) closed.
        ::WaitForSingleObject(process_.get(), INFINITE);
    }
}

}  // namespace quarn
