/*
 * Reads and writes whole files through Win32 handles held in UniqueFile. Reading refuses files
 * above 1 GiB, then loops until the whole size is in or the file ends early. Writing replaces the
 * file and loops in chunks of at most 1 GiB until every byte is accepted.
 */
#include "tools/common/whole_file.h"

#include <windows.h>

#include "plugin/unique_handles.h"

namespace quarn {

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    bytes.clear();
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    // Everything here is read whole into memory; 1 GiB is far past any
    // listing and keeps the count within a DWORD.
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > (1LL << 30)) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                        &read, nullptr)) {
            bytes.clear();
            return false;
        }
        // A zero-byte read means the file ended early, for instance because it shrank after its
        // size was taken; the resize below trims the unread tail.
        if (read == 0) break;
        done += read;
    }
    bytes.resize(done);
    return true;
}

bool WriteWholeFile(const std::wstring& path, std::string_view bytes, DWORD* error) {
    auto fail = [error](DWORD code) {
        if (error != nullptr) *error = code;
        return false;
    };
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return fail(::GetLastError());
    while (!bytes.empty()) {
        // Chunks are capped at 1 GiB so the count fits a DWORD, so a 3 GiB view goes out in three
        // writes.
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr)) return fail(::GetLastError());
        // A write that succeeds with zero bytes would otherwise loop forever, so it is reported as
        // a write fault.
        if (written == 0) return fail(ERROR_WRITE_FAULT);
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace quarn
