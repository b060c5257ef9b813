#include "bridge/archive_identity.h"

#include "plugin/unique_handles.h"

namespace quarn {
namespace {

uint64_t Join(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

}  // namespace

bool ReadArchiveIdentity(HANDLE archive, ArchiveIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(archive, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    identity.volumeSerial = information.dwVolumeSerialNumber;
    identity.fileIndex = Join(information.nFileIndexHigh, information.nFileIndexLow);
    identity.size = Join(information.nFileSizeHigh, information.nFileSizeLow);
    identity.lastWrite = Join(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime);
    return true;
}

bool ReadArchiveIdentity(const wchar_t* archivePath, ArchiveIdentity& identity) {
    UniqueFile archive(::CreateFileW(archivePath, FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return archive && ReadArchiveIdentity(archive.get(), identity);
}

}  // namespace quarn
