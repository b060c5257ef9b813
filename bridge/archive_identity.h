// Which file, in which state, an archive path named when it was listed: what
// tells a stored listing's archive from one changed or replaced since.
#pragma once

#include <windows.h>

#include <cstdint>

namespace quarn {

struct ArchiveIdentity {
    uint32_t volumeSerial = 0;  // read only while a tool runs (ReadVolumeSerial)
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
    // The same file in the same state, the volume left aside: the index and
    // the times tell a file rewritten or replaced by another on its volume.
    bool IsStill(const ArchiveIdentity& before) const { return fileIndex == before.fileIndex && SameState(before); }
};

// The file's index and state (volume serial left 0), all from one open
// file. By path, the file is opened for its attributes alone, sharing
// everything, so that a host holding it open, even for writing, is not
// disturbed. False when it cannot be opened or is a folder.
bool ReadArchiveState(HANDLE archive, ArchiveIdentity& state);
bool ReadArchiveState(const wchar_t* archivePath, ArchiveIdentity& state);

// The serial of the volume the file at `archivePath` lies on, opened the
// same way. Under Wine this query goes to the mount manager service and
// takes about 0.7 ms, where a state read, the open included, takes 0.2: it
// is made while a tool runs, not before.
bool ReadVolumeSerial(const wchar_t* archivePath, uint32_t& serial);

}  // namespace quarn
