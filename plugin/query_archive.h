// The core shared by the listing, entry-record and retrieval exports.
#pragma once

#include <windows.h>

#include <cstdint>

#include "bridge/listing_source.h"
#include "plugin/records.h"
#include "plugin/result_code.h"

namespace quarn {

// With `wholeCopy`: a copy of the archive's whole listing for the caller.
// Without: the record `query` names (by name, or by position when its
// filename is empty) copied over it. Answers from the cache when the path is stored;
// otherwise checks that eight bytes can be read at `offset`, whole in 64 bits
// (6 when the file
// cannot be opened or read, 2 when fewer are there), asks the tool whether it
// recognises the file (2 when not), builds the listing and stores it in the
// cache. An entry missing from a fresh listing answers -1, from a stored one 2.
// When a record is found, `source` (if given) receives what the listing was
// made from, or null when that is not known. `withFolders` is the "path"
// setting the caller read: the records' path fields hold their folder parts,
// and a stored listing made under the other setting is listed afresh.
ResultCode QueryArchive(const wchar_t* archivePath, LONG_PTR offset, bool withFolders, HLOCAL* wholeCopy,
                        fileInfoW* query, SharedListingSource* source = nullptr);

}  // namespace quarn
