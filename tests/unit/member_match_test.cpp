// Which members an extraction pattern can reach, by the tool's own matching
// rules, with printed names standing for names the tool could not print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/command_lines.h"
#include "bridge/member_match.h"
#include "tests/support/pattern_cases.h"
#include "tests/support/temp_folder.h"

namespace quarn {
namespace {

TEST(PatternMayMatch, FollowsTheToolsRulesForMemberOperands) {
    for (const test::PatternCase& c : test::kPatternCases) {
        EXPECT_EQ(c.match, PatternMayMatch(c.pattern, c.printedName))
            << test::Utf8(c.pattern) << " / " << test::Utf8(c.printedName);
    }
}

// No other member the pattern may match can have the entry's size: its
// printed name may be a look-alike the tool does not match, and then the
// tool's first match is another member.
TEST(ReachOfPattern, TheEntryMustBeTheOnlyMatchOfItsSize) {
    const struct {
        const char* what;
        std::vector<std::wstring_view> lines;
        std::vector<int32_t> sizes;
        size_t target;
        MemberReach reach;
    } cases[] = {
        {"alone", {L"a.jpg", L"b.jpg"}, {10, 20}, 1, MemberReach::FirstMatch},
        {"first of the same name twice", {L"a.jpg", L"a.jpg"}, {10, 20}, 0, MemberReach::FirstMatch},
        {"first of the same name twice, the same size", {L"a.jpg", L"a.jpg"}, {10, 10}, 0, MemberReach::Ambiguous},
        {"second of the same name, another size", {L"a.jpg", L"a.jpg"}, {10, 20}, 1, MemberReach::AmongOthers},
        {"second of the same name, the same size", {L"a.jpg", L"a.jpg"}, {10, 10}, 1, MemberReach::Ambiguous},
        {"after ./ of itself", {L"./a.jpg", L"a.jpg"}, {10, 20}, 1, MemberReach::AmongOthers},
        {"two names printed alike, sizes differ", {L"?/01.jpg", L"?/01.jpg"}, {10, 20}, 1,
         MemberReach::AmongOthers},
        {"two names printed alike, sizes equal", {L"?/01.jpg", L"?/01.jpg"}, {10, 10}, 1, MemberReach::Ambiguous},
        {"first of two printed alike, sizes equal", {L"?/01.jpg", L"?/01.jpg"}, {10, 10}, 0,
         MemberReach::Ambiguous},
        {"a folder's line before it", {L"x/", L"x"}, {0, 10}, 1, MemberReach::AmongOthers},
        {"a folder's files after it", {L"x", L"x/y"}, {10, 20}, 0, MemberReach::FirstMatch},
        {"a folder's file of its size after it", {L"x", L"x/y"}, {10, 10}, 0, MemberReach::Ambiguous},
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
