// Which members an extraction pattern can reach, by the tool's own matching
// rules, with printed names standing for names the tool could not print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/command_lines.h"
#include "bridge/member_match.h"
#include "tests/support/temp_folder.h"

namespace quarn {
namespace {

TEST(PatternMayMatch, FollowsTheToolsRulesForMemberOperands) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* printedName;
        bool match;
    } cases[] = {
        {L"a.jpg", L"a.jpg", true},
        {L"a.jpg", L"b.jpg", false},
        {L"a.jpg", L"A.JPG", false},               // case counts
        {L"a.jpg", L"a.jpg2", false},
        {L"a.jpg", L"./a.jpg", true},              // a leading "./" is ignored
        {L"./a.jpg", L"a.jpg", true},
        {L"a.jpg", L".//./a.jpg", true},
        {L"a/b.jpg", L"a//b.jpg", true},           // runs of "/" count as one
        {L"a/b.jpg", L"a/./b.jpg", true},
        {L"x", L"x/", true},                       // a folder's own line
        {L"x", L"x/y.jpg", true},                  // and everything below it
        {L"x", L"xy", false},
        {L"x/y", L"x", false},
        {L"x$", L"x/", true},                      // a final "$" anchors
        {L"x$", L"x/y.jpg", false},
        {L"x$", L"x$", false},
        {L"x\\$", L"x$", true},
        {L"^b", L"b", true},                       // a leading "^" is dropped
        {L"^b", L"^b", false},
        {L"\\^b", L"^b", true},
        {L"a?c", L"abc", true},
        {L"a?c", L"ac", false},
        {L"a*c", L"abbbc", true},
        {L"a*", L"a/b/c", true},
        {L"*.jpg", L"dir/x.jpg", true},
        {L"[ab].jpg", L"b.jpg", true},
        {L"[!ab].jpg", L"b.jpg", false},
        {L"[a-c].jpg", L"b.jpg", true},
        {L"\\[a\\].jpg", L"[a].jpg", true},
        {L"\\[a\\].jpg", L"a.jpg", false},
        {L"[a.jpg", L"[a.jpg", true},              // "[" without "]" is itself
        {L"\\*.jpg", L"x.jpg", false},
        {L"back\\\\slash", L"back\\\\slash", true},  // the printed "\\" is one backslash
        {L"-P", L"-P", true},
        // The tool prints a character its code page lacks as "?": the
        // printed name may stand for any character there, but "/".
        {L"?/01.jpg", L"?/01.jpg", true},
        {L"a/01.jpg", L"?/01.jpg", true},
        {L"??/01.jpg", L"?/01.jpg", false},
        {L"?01.jpg", L"?/01.jpg", false},
        {L"a/01.jpg", L"a?01.jpg", false},
        // Any other escape stands for characters the tool does not print, one
        // or more, which only "?", "*" or a set can match.
        {L"xny.bin", L"x\\ny.bin", false},
        {L"ctl001.bin", L"ctl\\001.bin", false},
        {L"x?y.bin", L"x\\ny.bin", true},
        {L"x*.bin", L"x\\ny.bin", true},
        {L"x??y.bin", L"x\\001\\002y.bin", true},
        {L"xy.bin", L"x\\001y.bin", false},
        {L"x?/y.bin", L"x\\ty.bin", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.match, PatternMayMatch(c.pattern, c.printedName))
            << test::Utf8(c.pattern) << " / " << test::Utf8(c.printedName);
    }
}

TEST(ReachOfPattern, TheEntryMustBeTheFirstMatchOrTheOnlyMatchOfItsSize) {
    const struct {
        const char* what;
        std::vector<std::wstring_view> lines;
        std::vector<int32_t> sizes;
        size_t target;
        MemberReach reach;
    } cases[] = {
        {"alone", {L"a.jpg", L"b.jpg"}, {10, 20}, 1, MemberReach::FirstMatch},
        {"first of the same name twice", {L"a.jpg", L"a.jpg"}, {10, 20}, 0, MemberReach::FirstMatch},
        {"second of the same name, another size", {L"a.jpg", L"a.jpg"}, {10, 20}, 1, MemberReach::AmongOthers},
        {"second of the same name, the same size", {L"a.jpg", L"a.jpg"}, {10, 10}, 1, MemberReach::Ambiguous},
        {"after ./ of itself", {L"./a.jpg", L"a.jpg"}, {10, 20}, 1, MemberReach::AmongOthers},
        {"two names printed alike, sizes differ", {L"?/01.jpg", L"?/01.jpg"}, {10, 20}, 1,
         MemberReach::AmongOthers},
        {"two names printed alike, sizes equal", {L"?/01.jpg", L"?/01.jpg"}, {10, 10}, 1, MemberReach::Ambiguous},
        {"a folder's line before it", {L"x/", L"x"}, {0, 10}, 1, MemberReach::AmongOthers},
        {"a folder's files after it", {L"x", L"x/y"}, {10, 10}, 0, MemberReach::FirstMatch},
        {"a link of the same name before it", {L"x", L"x"}, {0, 10}, 1, MemberReach::AmongOthers},
        {"beside others whose names look alike", {L"-P", L"../../x", L"a?b"}, {1, 2, 3}, 0,
         MemberReach::FirstMatch},
    };
    for (const auto& c : cases) {
        const std::wstring pattern = MemberPatternFromNameLine(c.lines[c.target]);
        EXPECT_EQ(c.reach, ReachOfPattern(pattern, c.lines, c.sizes, c.target)) << c.what;
    }
}

}  // namespace
}  // namespace quarn
