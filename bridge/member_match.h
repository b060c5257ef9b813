// Which members of an archive one extraction pattern can reach. The tool
// takes every member operand as a wildcard pattern and extracts each member
// it matches, so before a pattern is given to it the plug-in works out, from
// the whole name listing, whether the pattern can reach another member than
// the one meant. Pure logic over the printed name lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Whether the tool's pattern matching can take `pattern` to match the member
// whose name line is `printedName`, as the tool matches a member operand when
// extracting:
//   "?" matches any one character, "*" any run of them, "[...]" one of a set
//   ("[!...]" or "[^...]" one outside it, "a-z" a range); "\" takes the
//   next character literally;
//   a leading "./" (or "././", ".//") is ignored on either side, and runs of
//   "/" count as one;
//   a leading "^" is dropped, and a final "$" anchors the end;
//   a pattern that matches a folder also matches everything below it.
// The printed name stands for a name the tool could not print whole: a "?"
// in it may be any one character but "/" (the tool prints each character its
// code page lacks as "?"), "\\" is one backslash, and any other escape
// ("\n", "\001") stands for characters it does not print, one or more, which
// only a "?", a set or a "*" can match. So the answer is "may match": true
// whenever some name that prints that way matches.
bool PatternMayMatch(std::wstring_view pattern, std::wstring_view printedName);

// How one entry can be extracted with its pattern.
enum class MemberReach {
    // No member listed before it can match, and none after it of its size:
    // the tool's first match is the entry, and reading may stop there. (When
    // the entry's printed name is a look-alike the tool does not match, its
    // first match is a later member of another size, and the size refuses
    // that file.)
    FirstMatch,
    // Members before it match too: all that match are extracted, and the
    // entry is the one regular file of its size among them.
    AmongOthers,
    // Another regular member that matches has the entry's size: which file
    // is the entry cannot be told apart.
    Ambiguous,
};

// Told every printed name line of the listing in order, with the regular
// file size of each (0 for anything else), it tells how the entry at line
// `target`, of `targetSize` bytes, can be extracted with `pattern`.
class PatternReach {
public:
    PatternReach(std::wstring_view pattern, size_t target, int32_t targetSize)
        : pattern_(pattern), target_(target), targetSize_(targetSize) {}
    void Add(size_t line, std::wstring_view printedName, int32_t size);
    MemberReach Result() const;

private:
    std::wstring_view pattern_;
    size_t target_;
    int32_t targetSize_;
    std::wstring scratch_;
    bool reachesTarget_ = false;
    bool reachesEarlier_ = false;
    size_t sameSize_ = 0;
};

// The same over lines held together.
MemberReach ReachOfPattern(std::wstring_view pattern, const std::vector<std::wstring_view>& lines,
                           const std::vector<int32_t>& sizes, size_t target);

}  // namespace quarn
