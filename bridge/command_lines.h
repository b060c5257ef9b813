// The command lines given to the archive tool, built at their exact length
// (CreateProcessW takes up to 32767 units), so long paths and names are never
// cut.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

// "\"%s\" tf \"%s\"". The tool path is quoted like every other field: the
// tool's C runtime cuts its own argv[0] at the first blank outside quotes,
// and a folder such as "Program Files" would make the rest of the path its
// first argument.
std::wstring NameListCommand(std::wstring_view toolPath, std::wstring_view archivePath);
// "\"%s\" tvf \"%s\"".
std::wstring VerboseListCommand(std::wstring_view toolPath, std::wstring_view archivePath);
// "\"%s\" xqf \"%s\" -C\"%s\" -- \"%s\"" with a member pattern; "xf" instead
// of "xqf" when the entry is not the first member the pattern matches, so
// that every member it matches is extracted.
std::wstring ExtractCommand(std::wstring_view toolPath, std::wstring_view archivePath, std::wstring_view folder,
                            std::wstring_view pattern, bool firstMatchOnly);

// The tool takes each member name as a wildcard pattern, so "[", "]" and "*"
// get a backslash before them, and so do "^" (a leading one anchors) and "$"
// (a final one anchors). The listing's own "\\" (a literal backslash)
// already is the escaped form and stays. "?" stays a wildcard: the tool
// prints a character its code page lacks as "?", and only the wildcard
// matches that character; a literal "?" is matched by it too.
std::wstring MemberPatternFromNameLine(std::wstring_view nameLine);

}  // namespace quarn
