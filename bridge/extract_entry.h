// The content of one archive entry, chosen by its position among the
// admitted entries, as a block of local memory.
#pragma once

#include <windows.h>

#include "bridge/listing_source.h"
#include "plugin/records.h"
#include "plugin/result_code.h"

namespace quarn {

// Finds the entry's name line, has the tool extract that one entry into the
// work folder, reads it into a new LMEM_FIXED block of the file's exact size
// and deletes the file. The name line comes from `source` when that
// describes the archive as it is now (same file, size and last-write time,
// same tool and size limit): then the extraction is the only tool run.
// Otherwise the archive is listed afresh and admitted entries are counted up
// to `record.position`, so that the answer is the same either way. On
// Success `*destination` holds the block; on every other result it keeps its
// value:
//   NotImplemented  the fresh listing has no entry at that position
//   ReadError       the entry now at that position is not the one the
//                   record names (the archive changed since it was listed:
//                   another name or size), the tool could not be run or its
//                   output read, the name
//                   would reach outside the work folder, something stood at
//                   the target path (a leftover file there is deleted), or
//                   the tool failed (its exit code is not 0) or produced no
//                   readable file
//   OutOfMemory     the block could not be allocated
ResultCode ExtractEntry(const wchar_t* archivePath, HLOCAL* destination, const fileInfoW& record,
                        const ListingSource* source = nullptr);

}  // namespace quarn
