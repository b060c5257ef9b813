// Pattern cases for the tool's member matching, shared by the unit test of
// the plug-in's rule and the end-to-end test that checks the same cases with
// the real tool: `realName`, where given, is a member name the tool can be
// shown (no "?" or escape standing for an unprintable character, no folder
// line), and the tool must then extract it for `pattern` exactly when
// `match`.
#pragma once

namespace quarn::test {

struct PatternCase {
    const wchar_t* pattern;
    const wchar_t* printedName;
    bool match;
    const wchar_t* realName;
};

inline constexpr PatternCase kPatternCases[] = {
    {L"a.jpg", L"a.jpg", true, L"a.jpg"},
    {L"a.jpg", L"b.jpg", false, L"b.jpg"},
    {L"a.jpg", L"A.JPG", false, L"A.JPG"},               // case counts
    {L"a.jpg", L"a.jpg2", false, L"a.jpg2"},
    {L"a.jpg", L"./a.jpg", true, L"./a.jpg"},              // a leading "./" is ignored
    {L"./a.jpg", L"a.jpg", true, L"a.jpg"},
    {L"a.jpg", L".//./a.jpg", true, L".//./a.jpg"},
    {L"a/b.jpg", L"a//b.jpg", true, L"a//b.jpg"},           // runs of "/" count as one
    {L"a/b.jpg", L"a/./b.jpg", true, L"a/./b.jpg"},
    {L"x", L"x/", true, nullptr},                       // a folder's own line
    {L"x", L"x/y.jpg", true, L"x/y.jpg"},                  // and everything below it
    {L"x", L"xy", false, L"xy"},
    {L"x/y", L"x", false, L"x"},
    {L"x$", L"x/", true, nullptr},                      // a final "$" anchors
    {L"x$", L"x/y.jpg", false, L"x/y.jpg"},
    {L"x$", L"x$", false, L"x$"},
    {L"x\\$", L"x$", true, L"x$"},
    {L"^b", L"b", true, L"b"},                       // a leading "^" is dropped
    {L"^b", L"^b", false, L"^b"},
    {L"\\^b", L"^b", true, L"^b"},
    {L"a?c", L"abc", true, L"abc"},
    {L"a?c", L"ac", false, L"ac"},
    {L"a*c", L"abbbc", true, L"abbbc"},
    {L"a*", L"a/b/c", true, L"a/b/c"},
    {L"*.jpg", L"dir/x.jpg", true, L"dir/x.jpg"},
    {L"[ab].jpg", L"b.jpg", true, L"b.jpg"},
    {L"[!ab].jpg", L"b.jpg", false, L"b.jpg"},
    {L"[a-c].jpg", L"b.jpg", true, L"b.jpg"},
    {L"\\[a\\].jpg", L"[a].jpg", true, L"[a].jpg"},
    {L"\\[a\\].jpg", L"a.jpg", false, L"a.jpg"},
    {L"[a.jpg", L"[a.jpg", true, L"[a.jpg"},              // "[" without "]" is itself
    {L"\\*.jpg", L"x.jpg", false, L"x.jpg"},
    {L"back\\\\slash", L"back\\\\slash", true, nullptr},  // the printed "\\" is one backslash
    {L"-P", L"-P", true, L"-P"},
        // The tool prints a character its code page lacks as "?": the
        // printed name may stand for any character there, but "/".
    {L"?/01.jpg", L"?/01.jpg", true, nullptr},
    {L"a/01.jpg", L"?/01.jpg", true, nullptr},
    {L"?\?/01.jpg", L"?/01.jpg", false, nullptr},
    {L"?01.jpg", L"?/01.jpg", false, nullptr},
    {L"a/01.jpg", L"a?01.jpg", false, nullptr},
        // Any other escape stands for characters the tool does not print, one
        // or more, which only "?", "*" or a set can match.
    {L"xny.bin", L"x\\ny.bin", false, nullptr},
    {L"ctl001.bin", L"ctl\\001.bin", false, nullptr},
    {L"x?y.bin", L"x\\ny.bin", true, nullptr},
    {L"x*.bin", L"x\\ny.bin", true, nullptr},
    {L"x??y.bin", L"x\\001\\002y.bin", true, nullptr},
    {L"xy.bin", L"x\\001y.bin", false, nullptr},
    {L"x?/y.bin", L"x\\ty.bin", false, nullptr},
    };

}  // namespace quarn::test
