// Which file, in which state, an archive path named when it was listed: what
// tells a stored listing's archive from one changed or replaced since.
#pragma once

#include <windows.h>

#include <cstdint>

namespace quarn {

struct ArchiveIdentity {
    uint32_t volumeSerial = 0;
    uint64_t fileIndex = 0;
    // The file's state: what any write, and any replacement of the file by
    // another, changes (FILETIME units for the times).
    uint64_t size = 0;
    uint64_t lastWrite = 0;
    uint64_t created = 0;
    uint64_t changed = 0;  // contents or attributes, a rename included

    bool SameState(const ArchiveIdentity& other) const {
        return size == other.size && lastWrite == other.lastWrite && created == other.created &&
               changed == other.changed;
    }
    bool operator==(const ArchiveIdentity& other) const {
        return volumeSerial == other.volumeSerial && fileIndex == other.fileIndex && SameState(other);
    }
    bool operator!=(const ArchiveIdentity& other) const { return !(*this == other); }
};

// All of it from one open file, so that it describes one and the same file.
bool ReadArchiveIdentity(HANDLE archive, ArchiveIdentity& identity);

// Opens the file for its attributes alone, sharing everything, so that a
// host holding it open, even for writing, is not disturbed. False when it
// cannot be opened or is a folder.
bool ReadArchiveIdentity(const wchar_t* archivePath, ArchiveIdentity& identity);

// The state alone (volume serial and file index left 0), opened the same
// way: what is checked before each extraction from a kept listing. The
// volume serial is not looked up: under Wine that query goes to the mount
// manager service, and the tool run that follows it starts measurably
// later; the state's times already change when the file is rewritten or
// another takes its place.
bool ReadArchiveState(const wchar_t* archivePath, ArchiveIdentity& state);

}  // namespace quarn
