// Entry names come from the archive, which may be hostile: these checks keep
// every path formed from one inside the folder it is meant for.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

// True when the name line stays inside the folder it is extracted into and
// names there the file the tool writes: no ".." component (separated by "/"
// or "\"), no leading separator, no ":" (a drive letter, or an NTFS
// alternate stream), no component Windows takes for a device or whose
// trailing dots or spaces it drops (a "." component is the folder itself),
// and not empty.
bool IsContainedNameLine(std::wstring_view nameLine);

// True when the name line spells the member's name: every backslash in it is
// one of the pairs the tool prints for a literal backslash. The tool prints
// a character it cannot show (a control character, a line feed) as an escape
// such as "\n" or "\001"; given back as a pattern, such a line names another
// member ("x\ny.bin" matches "xny.bin").
bool IsLiteralNameLine(std::wstring_view nameLine);

// True when the name line is a path the tool writes exactly as printed: its
// components separated by single "/" (none empty, none "."), no backslash and
// none of the characters the tool replaces. Such an entry's file is found at
// RelativePathFromNameLine below the folder, with no walk.
bool IsPlainNameLine(std::wstring_view nameLine);

// Where the tool writes a name line below its folder: "/" becomes "\", and
// the characters Windows forbids in file names ("*", "?", "\"", "<", ">",
// "|") become "_", as the tool replaces them when it writes to disk.
std::wstring RelativePathFromNameLine(std::wstring_view nameLine);

// True when Windows opens a device for `name` wherever it stands: CON, PRN,
// AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (the superscript digits 1 to 3
// included), in any case, with or without an extension, with or without
// spaces before it.
bool IsDeviceName(std::wstring_view name);

// True when `filename` can be created directly in a folder as a file of
// exactly that name: not empty, not "." or "..", no control character and
// none of "\ / : * ? \" < > |", not ending in "." or " " (Windows would
// drop them and open another name), and no device name.
bool IsPlainFileName(std::wstring_view filename);

}  // namespace quarn
