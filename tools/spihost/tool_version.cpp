/*
 * Finds the tool named in a plug-in's settings file and asks the tool for its version.
 * ToolOfPlugin builds the settings path by replacing the plug-in's extension with .ini, then
 * passes the plug-in's folder to ReadToolPath. AskToolVersion checks that the tool is a file and
 * starts it with "--version". Its input comes from NUL and both output streams go to a temporary
 * capture file. It waits up to the time limit, then reads the capture back from the start and
 * keeps the first line. Each failure comes back as text in `problem`, never as a code.
 */
#include "tools/spihost/tool_version.h"

#include <windows.h>

#include <string_view>
#include <vector>

#include "bridge/child_process.h"
#include "bridge/settings.h"
#include "plugin/code_pages.h"
#include "plugin/unique_handles.h"
#include "tools/common/utf8.h"
#include "tools/spihost/output.h"

namespace quarn::spihost {
namespace {

// A tool that prints its version waits for nothing; one that does not end
// in this time is ended.
constexpr DWORD kVersionWaitMilliseconds = 10000;

// For example, "C:\p\x.sph" gives "C:\p", and a name with no separator gives an empty string.
std::wstring WithoutFileName(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

std::wstring WithExtension(const std::wstring& path, const wchar_t* extension) {
    const size_t dot = path.find_last_of(L'.');
    const size_t separator = path.find_last_of(L"\\/");
    // The dot must come after the last separator, so "C:\v1.2\tool" becomes "C:\v1.2\tool.ini" and
    // is not cut to "C:\v1.ini".
    const bool hasExtension = dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

// A temporary file that goes when its last handle closes: the tool's
// standard output, read back through the same handle.
UniqueFile CreateCapture(DWORD& error) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    // GetTempPathW returns the size it needs when the buffer is too small, so a length above
    // MAX_PATH means the path did not fit. With unique number 0, GetTempFileNameW itself creates
    // the empty file.
    if (length == 0 || length > MAX_PATH || ::GetTempFileNameW(folder, L"qsv", 0, path) == 0) {
        error = ::GetLastError();
        return UniqueFile();
    }
    // CREATE_ALWAYS reopens the file that GetTempFileNameW made. FILE_FLAG_DELETE_ON_CLOSE removes
    // it once the last handle closes, so no capture is left behind.
    UniqueFile file(::CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file) {
        error = ::GetLastError();
        ::DeleteFileW(path);
    }
    return file;
}

bool ReadFromStart(HANDLE file, std::string& bytes) {
    // The tool's writes leave the file position past its output, so reading has to begin again at
    // the start.
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    char buffer[4096];
    DWORD read = 0;
    // The cap is checked before each 4096-byte read, so at most 65535 + 4096 bytes are kept. A
    // failed read ends the loop but still counts as success, keeping what was read.
    while (bytes.size() < 65536 && ::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        bytes.append(buffer, read);
    }
    return true;
}

std::wstring FirstLine(const std::string& bytes) {
    std::string_view line(bytes);
    // When there is no line feed, find gives npos and substr keeps the whole capture.
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The tool's output is read in the ANSI code page, not as UTF-8.
    return WideFromCodePage(line, CP_ACP);
}

}  // namespace

std::wstring ToolOfPlugin(const std::wstring& pluginPath) {
    wchar_t toolPath[kPathUnits];
    const std::wstring settings = WithExtension(pluginPath, L".ini");
    const std::wstring folder = WithoutFileName(pluginPath);
    if (!ReadToolPath(settings.c_str(), folder.c_str(), toolPath)) return std::wstring();
    return toolPath;
}

ToolVersion AskToolVersion(const std::wstring& toolPath) {
    ToolVersion answer;
    const DWORD attributes = ::GetFileAttributesW(toolPath.c_str());
    answer.found = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (!answer.found) {
        answer.problem = "no such file";
        return answer;
    }
    DWORD error = 0;
    UniqueFile capture = CreateCapture(error);
    if (!capture) {
        answer.problem = "no capture file: " + DescribeWindowsError(error);
        return answer;
    }
    // With input on NUL, a tool that reads its input gets end of file at once instead of waiting.
    UniqueFile nullInput(::CreateFileW(L"\\\\.\\NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    ChildStart how;
    how.program = toolPath.c_str();
    how.commandLine = L"\"" + toolPath + L"\" --version";
    how.input = nullInput.get();
    how.output = capture.get();
    how.error = capture.get();
    how.creationFlags = DETACHED_PROCESS;
    how.hidden = true;
    ChildProcess tool;
    if (!tool.Start(how)) {
        answer.problem = "cannot start it: " + DescribeWindowsError(::GetLastError());
        return answer;
    }
    DWORD exitCode = 0;
    // On timeout the tool is ended, so no process outlives the query.
    if (!tool.Wait(kVersionWaitMilliseconds, &exitCode)) {
        tool.Terminate();
        answer.problem = "it did not end within 10 s";
        return answer;
    }
    std::string bytes;
    if (!ReadFromStart(capture.get(), bytes)) {
        answer.problem = "its output cannot be read: " + DescribeWindowsError(::GetLastError());
        return answer;
    }
    const std::wstring line = FirstLine(bytes);
    // A nonzero exit code is reported even when the tool printed a line; that line only follows
    // the code as part of the problem text.
    if (exitCode != 0) {
        // Another program by that name, or a tool that cannot run here: what
        // it said is no version.
        answer.problem = "it ended with exit code " + std::to_string(exitCode) +
                         (line.empty() ? std::string() : ": " + Utf8FromWide(line));
    } else if (line.empty()) {
        answer.problem = "it printed nothing";
    } else {
        answer.version = line;
    }
    return answer;
}

}  // namespace quarn::spihost
