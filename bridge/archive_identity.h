// Which file, in which state, an archive path named when it was listed: what
// tells a stored listing's archive from one changed or replaced since.
#pragma once

#include <windows.h>

#include <cstdint>

namespace quarn {

struct ArchiveIdentity {
    uint32_t volumeSerial = 0;
    uint64_t fileIndex = 0;
    uint64_t size = 0;
    uint64_t lastWrite = 0;  // FILETIME units

    bool operator==(const ArchiveIdentity& other) const {
        return volumeSerial == other.volumeSerial && fileIndex == other.fileIndex && size == other.size &&
               lastWrite == other.lastWrite;
    }
    bool operator!=(const ArchiveIdentity& other) const { return !(*this == other); }
};

// All four from one open file, so that they describe one and the same file.
bool ReadArchiveIdentity(HANDLE archive, ArchiveIdentity& identity);

// Opens the file for its attributes alone, sharing everything, so that a
// host holding it open, even for writing, is not disturbed. False when it
// cannot be opened or is a folder.
bool ReadArchiveIdentity(const wchar_t* archivePath, ArchiveIdentity& identity);

}  // namespace quarn
