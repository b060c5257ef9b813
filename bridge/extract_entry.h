// The content of one archive entry, chosen by its position among the
// admitted entries, as a block of local memory.
#pragma once

#include <windows.h>

#include "bridge/listing_source.h"
#include "plugin/records.h"
#include "plugin/result_code.h"

namespace quarn {

// Finds the entry's name line, works out from every name line of the listing
// which members its pattern can match, has the tool extract them (only up to
// the entry when no member before it can match) into a fresh folder of the
// work folder, and reads the one regular file there that is the entry (the
// only file, or the only one of its size) into a new LMEM_FIXED block of
// exactly the listed size; the folder goes whatever happens. The name lines
// come from `source` when that describes the archive as it is now (same
// file, size and last-write time, same tool and size limit): then the
// extraction is the only tool run. Otherwise the archive is listed afresh
// and admitted entries are counted up to `record.position`, so that the
// answer is the same either way. On Success `*destination` holds the block;
// on every other result it keeps its value:
//   NotImplemented  the fresh listing has no entry at that position
//   ReadError       the entry now at that position is not the one the
//                   record names (the archive changed since it was listed:
//                   another name or size), the name would reach outside the
//                   work folder, another member the pattern matches has the
//                   entry's size, the folder could not be made, the tool
//                   could not be run or failed (its exit code is not 0), or
//                   it left not exactly one regular file that can be the
//                   entry, of the listed size
//   OutOfMemory     the block could not be allocated
ResultCode ExtractEntry(const wchar_t* archivePath, HLOCAL* destination, const fileInfoW& record,
                        const ListingSource* source = nullptr);

}  // namespace quarn
