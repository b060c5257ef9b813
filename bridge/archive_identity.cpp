#include "bridge/archive_identity.h"

#include <winternl.h>

#include "plugin/system_calls.h"
#include "plugin/unique_handles.h"

namespace quarn {
namespace {

uint64_t TimeOf(LARGE_INTEGER time) { return static_cast<uint64_t>(time.QuadPart); }

// Size and times, from the two queries that read the file alone (the whole
// file information also looks up its volume). False for a folder.
bool ReadState(HANDLE archive, ArchiveIdentity& state) {
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!::GetFileInformationByHandleEx(archive, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(archive, FileStandardInfo, &standard, sizeof standard) ||
        standard.Directory || (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    state.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
    state.lastWrite = TimeOf(basic.LastWriteTime);
    state.created = TimeOf(basic.CreationTime);
    state.changed = TimeOf(basic.ChangeTime);
    return true;
}

// The file's index on its volume, without the volume itself.
bool ReadIndex(HANDLE archive, uint64_t& index) {
    IO_STATUS_BLOCK status;
    FILE_INTERNAL_INFORMATION internal;
    if (!NT_SUCCESS(::NtQueryInformationFile(archive, &status, &internal, sizeof internal, FileInternalInformation))) {
        return false;
    }
    index = static_cast<uint64_t>(internal.IndexNumber.QuadPart);
    return true;
}

// For its attributes alone, sharing everything, so that a host holding it
// open, even for writing, is not disturbed.
UniqueFile OpenForAttributes(const wchar_t* archivePath) {
    return UniqueFile(::CreateFileW(archivePath, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

bool ReadArchiveState(HANDLE archive, ArchiveIdentity& state) {
    state = ArchiveIdentity{};
    return ReadState(archive, state) && ReadIndex(archive, state.fileIndex);
}

bool ReadArchiveState(const wchar_t* archivePath, ArchiveIdentity& state) {
    UniqueFile archive = OpenForAttributes(archivePath);
    if (archive) return ReadArchiveState(archive.get(), state);
    state = ArchiveIdentity{};
    return false;
}

bool ReadVolumeSerial(const wchar_t* archivePath, uint32_t& serial) {
    UniqueFile archive = OpenForAttributes(archivePath);
    BY_HANDLE_FILE_INFORMATION information;
    if (!archive || !System().getFileInformation(archive.get(), &information)) return false;
    serial = information.dwVolumeSerialNumber;
    return true;
}

}  // namespace quarn
