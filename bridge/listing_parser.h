// Turns the tool's two listings (names, and verbose lines) into a wide
// listing block. Pure logic over lines: the capture files, the size limit and
// the archive's time come from the caller.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/records.h"

namespace quarn {

// The k-th name line paired with the k-th verbose line, each without its
// line end. Name lines lead: a missing verbose line reads as empty.
class LinePairSource {
public:
    virtual ~LinePairSource() = default;
    // False once the name listing has no line left.
    virtual bool ReadLinePair(std::wstring& nameLine, std::wstring& verboseLine) = 0;
};

// Told of every line pair during a pass, in listing order: Listed for each
// one, admitted or not, with the size its verbose line gives (0 for anything
// but a regular file), then Admitted for an admitted entry, with its name
// line and, in the pass that fills the block, the record just filled (null
// in the counting pass).
class AdmittedEntryObserver {
public:
    virtual ~AdmittedEntryObserver() = default;
    virtual void Listed(std::wstring_view /*nameLine*/, int32_t /*size*/) {}
    virtual void Admitted(std::wstring_view nameLine, const fileInfoW* record) = 0;
    // The archive's time, read again once the records were filled, was not
    // the one they were filled with: every record now carries `timestamp`.
    virtual void Restamped(ULONG_PTR /*timestamp*/) {}
};

// The size column of a regular file's verbose line (its mode column starts
// with "-"): the token before the three date tokens, counted from the right
// after the name. 0 for any other kind of entry, when the line does not end
// with a space and the name, has too few columns, or the column is not a number;
// sizes above 2147483647 read as 2147483647.
int32_t EntrySizeFromVerboseLine(std::wstring_view verboseLine, std::wstring_view nameLine);

// Folders and empty files (0) and entries above the limit are left out.
bool IsAdmittedSize(int32_t size, int32_t sizeLimit);

// Seconds since 1970 (truncated toward zero) as the record's pointer-sized
// field holds them: whole in 64 bits, the low 32 bits in 32.
ULONG_PTR UnixTimeFromFileTime(FILETIME lastWrite);

// The entry's name after its last "/" (only "/" separates folders).
std::wstring_view BareNameOf(std::wstring_view nameLine);

// First pass: how many entries the listing will hold.
uint32_t CountAdmittedEntries(LinePairSource& lines, int32_t sizeLimit, AdmittedEntryObserver* observer = nullptr);

// Fills one record per admitted entry, never more than `recordCapacity`,
// into a zeroed block with room for that many and the terminating record;
// `withFolders` (the "path" setting) puts each entry's folder part into its
// path field, which stays empty otherwise. Lines can be given as they come:
// each FillFrom reads the pairs there are now.
class RecordFiller {
public:
    RecordFiller(int32_t sizeLimit, FILETIME lastWrite, fileInfoW* block, uint32_t recordCapacity,
                 AdmittedEntryObserver* observer, bool withFolders);
    // Every pair `lines` gives now; false when it gave none. Pairs past a
    // full block are still read and told to the observer as listed, but
    // fill nothing.
    bool FillFrom(LinePairSource& lines);
    // Zeroes the record after the last one filled, the terminator, and
    // returns the number filled.
    uint32_t Finish();
    // Whether an admitted entry found the block full.
    bool overflowed() const { return overflowed_; }

private:
    int32_t sizeLimit_;
    ULONG_PTR timestamp_;
    fileInfoW* block_;
    uint32_t capacity_;
    AdmittedEntryObserver* observer_;
    bool withFolders_;
    uint32_t filled_ = 0;
    bool overflowed_ = false;
    std::wstring nameLine_;
    std::wstring verboseLine_;
};

// Second pass over the same lines, all of them at once (RecordFiller).
// Returns the number of records filled.
uint32_t FillListing(LinePairSource& lines, int32_t sizeLimit, FILETIME lastWrite,
                     fileInfoW* block, uint32_t recordCapacity, AdmittedEntryObserver* observer = nullptr,
                     bool withFolders = false);

}  // namespace quarn
