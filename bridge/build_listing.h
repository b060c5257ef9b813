// The listing block of an archive, made by the support probe's verbose run
// (or the one it kept from the host's support question just before),
// one name listing and the parser. The records are filled while the tool
// prints the name listing, into a block made ready for as many entries as
// the verbose listing has lines; when that block or the archive's time
// cannot be had first, the listing is read in two passes after the run.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "bridge/listing_captures.h"
#include "bridge/listing_source.h"
#include "plugin/local_memory.h"
#include "plugin/result_code.h"

namespace quarn {

// Success with the block in `listing`, and in `source` what it was made
// from when the archive stayed the same file throughout (null otherwise, or
// when there was no memory to keep it: a retrieval then lists afresh).
// UnsupportedFormat when the probe refuses the file; OutOfMemory when the
// block cannot be allocated; ReadError when the tool cannot be run or its
// output read, or the archive's time cannot be read. The listing always
// covers the whole file. `recordObserver`, when given, sees every record as
// it is filled. `withFolders` (the "path" setting) fills the records' path
// fields with their folder parts.
ResultCode BuildListing(const wchar_t* archivePath, bool withFolders, UniqueLocal& listing,
                        SharedListingSource& source, AdmittedEntryObserver* recordObserver = nullptr);

// The two passes of a listing over captures open for reading. The first
// counts the admitted entries, the name lines and their bytes; the second
// fills a zeroed block with room for `capacity` records and the terminator
// (their folder parts too when `withFolders`), keeps every name line in
// `names` when that is given (false when that ran out of memory and was
// given up), and shows each filled record to `recordObserver` when that is
// given.
struct AdmittedEntries {
    uint32_t count = 0;
    size_t nameLineBytes = 0;
    uint32_t nameLines = 0;
};
AdmittedEntries CountCapturedEntries(ListingCaptures& captures, int32_t sizeLimit);
bool FillFromCaptures(ListingCaptures& captures, int32_t sizeLimit, FILETIME lastWrite, fileInfoW* block,
                      uint32_t capacity, ListingSource* names, AdmittedEntryObserver* recordObserver = nullptr,
                      bool withFolders = false);

// One pass that only keeps every name line in `names`, as an extraction
// without a cached listing needs them.
void CollectNameLines(ListingCaptures& captures, int32_t sizeLimit, ListingSource& names);

}  // namespace quarn
