/*
 * Writes the tool's UTF-8 text to standard output and standard error, and turns Windows error
 * codes into message text. WriteOutput sets a file-wide flag on any failed write, and the flag is
 * never cleared. Callers can therefore ignore single results and check OutputFailed once at the
 * end. ReportError leaves the flag alone, so a broken standard error changes no exit status.
 */
#include "tools/spihost/output.h"

#include <vector>

#include "plugin/code_pages.h"
#include "tools/spihost/local_block.h"
#include "tools/spihost/text.h"

namespace quarn::spihost {
namespace {

bool outputFailed = false;

// A console shows text in its own code page, so it gets UTF-16; a pipe or a
// file gets the UTF-8 bytes as they are.
bool WriteTo(DWORD which, std::string_view utf8) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    if (utf8.empty()) return true;

    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        const std::wstring text = WideFromCodePage(utf8, CP_UTF8);
        DWORD written = 0;
        return ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
    }

    while (!utf8.empty()) {
        DWORD written = 0;
        // WriteFile may take fewer bytes than asked for; the loop resumes at the first untaken
        // byte, and a write that takes none ends as a failure instead of looping forever.
        if (!::WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) ||
            written == 0) {
            return false;
        }
        utf8.remove_prefix(written);
    }
    return true;
}

}  // namespace

bool WriteOutput(std::string_view utf8) {
    const bool written = WriteTo(STD_OUTPUT_HANDLE, utf8);
    if (!written) outputFailed = true;
    return written;
}

bool OutputFailed() { return outputFailed; }

void ReportError(std::string_view message) {
    std::string line = "spihost: ";
    line += message;
    line += '\n';
    WriteTo(STD_ERROR_HANDLE, line);
}

std::string DescribeWindowsError(DWORD code) {
    std::string text = "error " + std::to_string(code);
    wchar_t* message = nullptr;
    const DWORD units = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    const UniqueLocalBlock owner(message);
    // A failed FormatMessageW returns zero units with message still null, so the view is empty and
    // the result is just the number, as in "error 5".
    std::wstring_view wide(message != nullptr ? message : L"", units);
    // System messages end with a line break, which is trimmed so the text fits inside one error
    // line.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) {
        wide.remove_suffix(1);
    }
    if (!wide.empty()) text += ": " + Utf8FromWide(wide);
    return text;
}

}  // namespace quarn::spihost
