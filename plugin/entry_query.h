// A host's query for one entry by name, and which record answers it.
#pragma once

#include <string_view>

#include "plugin/records.h"

namespace quarn {

// Puts the host's entry name into a query record. Without folders the whole
// name is the filename, as records hold bare names. With folders a name
// holding "\" or "/" is split at the last of them: the folder part, every
// "/" read as "\", into the query's path and the rest into its filename, so
// that "folder\name" and "folder/name" ask for the same entry. False when a
// part does not fit its 199 units (no record's part could equal it), and
// when the name is null or ends in a separator (it names a folder); the
// query is then left as it was.
bool SetQueryName(fileInfoW& query, const wchar_t* name, bool withFolders);

// True when the entry whose folder part and filename these are answers a
// query by name: without regard to case, the same filename when the query
// names no folder (the first entry of that name answers), otherwise the same
// folder part and filename read together. A folder part asked for in the
// shortened form the narrow record gives (plugin/folder_field.h) finds its
// entry as well.
bool AnswersQueryName(const fileInfoW& query, std::wstring_view folder, std::wstring_view filename);

// The text of a record's field, which need not be terminated (a host may
// fill it): at most its first 199 units.
std::wstring_view FieldText(const wchar_t (&field)[kRecordTextUnits]);

}  // namespace quarn
