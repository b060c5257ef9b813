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
    // The same file in the same state, its volume not compared: what is
    // checked at the end of a call against the identity read at its start
    // (within one call the path does not move to another volume, and the
    // file's index and times already tell a file rewritten or replaced).
    bool IsStill(const ArchiveIdentity& before) const { return fileIndex == before.fileIndex && SameState(before); }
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

// The file's index and state (volume serial left 0): what is checked
// before each extraction from a kept listing, and at the end of a call. The
// volume serial is not looked up: under Wine that query goes to the mount
// manager service and takes about 0.7 ms, where the rest of the read
// (the open included) takes 0.2.
bool ReadArchiveState(HANDLE archive, ArchiveIdentity& state);
bool ReadArchiveState(const wchar_t* archivePath, ArchiveIdentity& state);

}  // namespace quarn
