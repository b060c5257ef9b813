// The folder part of an entry's name as the records' path field holds it
// when the "path" setting asks for it: the folders the tool listed, each
// followed by "\", within the 199 units (wide) or 199 bytes (narrow) of the
// field.
#pragma once

#include <string>
#include <string_view>

#include "plugin/records.h"

namespace quarn {

// Everything in a name line up to and including its last "/", each "/"
// written as "\"; empty for an entry at the root.
std::wstring FolderPartOf(std::wstring_view nameLine);

// A folder part that is too long for its field is never cut inside a
// folder's name, where it would read as another folder: it becomes the
// marker "…" with eight hexadecimal digits of a checksum of the whole
// folder part, a "\", and then as many of its last whole folders as still
// fit. Two folders that differ keep different markers even when their last
// folders agree, and no folder the tool lists starts with the marker unless
// an archive was made so.
constexpr wchar_t kFolderMarker = L'\u2026';
std::wstring FolderPartForWideField(std::wstring_view folder);
std::wstring FolderPartForNarrowField(std::wstring_view folder);

// The wide field from a folder part: whole when it fits its 199 units,
// shortened as above otherwise.
void FillFolderField(std::wstring_view folder, wchar_t (&field)[kRecordTextUnits]);

// The narrow field from a wide one, through the calling thread's ANSI code
// page: whole when its narrow form fits the 199 bytes (a double-byte code
// page can need two per unit), shortened as above otherwise.
void NarrowFolderField(const wchar_t (&field)[kRecordTextUnits], char (&out)[kRecordTextUnits]);

}  // namespace quarn
