#include "bridge/member_match.h"

#include <string>

namespace quarn {
namespace {

// Stand-ins in a printed name for what the tool could not print: one unknown
// character ("?"), and one or more characters it printed as escapes. A real
// U+FFFF or U+FFFE in a name reads as one too, which only widens "may
// match".
constexpr wchar_t kAnyOne = 0xFFFF;
constexpr wchar_t kAnyRun = 0xFFFE;
constexpr size_t kNone = std::wstring_view::npos;

bool IsOctalDigit(wchar_t unit) { return unit >= L'0' && unit <= L'7'; }

// The name a printed line stands for, with the stand-ins above.
void NameFromPrintedLine(std::wstring_view printed, std::wstring& name) {
    name.clear();
    for (size_t at = 0; at < printed.size(); ++at) {
        const wchar_t unit = printed[at];
        if (unit == L'?' || unit == kAnyOne) {
            name += kAnyOne;
        } else if (unit == kAnyRun) {
            name += kAnyRun;
        } else if (unit != L'\\') {
            name += unit;
        } else if (at + 1 < printed.size() && printed[at + 1] == L'\\') {
            name += L'\\';
            ++at;
        } else {
            // "\n", "\t" and the like, or "\001": one escape, whatever it
            // stood for.
            if (name.empty() || name.back() != kAnyRun) name += kAnyRun;
            if (at + 1 < printed.size()) {
                ++at;
                for (int digits = 1; digits < 3 && at + 1 < printed.size() && IsOctalDigit(printed[at]) &&
                                     IsOctalDigit(printed[at + 1]);
                     ++digits) {
                    ++at;
                }
            }
        }
    }
}

// Past "/" runs and "./" components (and a final "."), as the tool skips
// them.
size_t SkipSlashes(std::wstring_view text, size_t at) {
    while (at < text.size() &&
           (text[at] == L'/' || (text[at] == L'.' && (at + 1 == text.size() || text[at + 1] == L'/')))) {
        ++at;
    }
    return at;
}

// The "]" closing the set that opens at `open`, a "\]" inside not counting;
// kNone when there is none (the "[" is then an ordinary character).
size_t SetEnd(std::wstring_view pattern, size_t open) {
    size_t at = open + 1;
    while (at < pattern.size() && pattern[at] != L']') {
        if (pattern[at] == L'\\' && at + 1 < pattern.size()) ++at;
        ++at;
    }
    return at < pattern.size() ? at : kNone;
}

// Whether `unit` is in the set between `first` and `end` (the "]").
bool InSet(std::wstring_view pattern, size_t first, size_t end, wchar_t unit) {
    if (unit == kAnyOne || unit == kAnyRun) return true;
    size_t at = first;
    bool inside = true;
    if (at < end && (pattern[at] == L'!' || pattern[at] == L'^')) {
        inside = false;
        ++at;
    }
    wchar_t rangeStart = 0;
    for (; at < end; ++at) {
        wchar_t next = 0;
        if (pattern[at] == L'-' && rangeStart != 0 && at != end - 1) {
            wchar_t rangeEnd = pattern[++at];
            if (rangeEnd == L'\\') rangeEnd = pattern[++at];
            if (rangeStart <= unit && unit <= rangeEnd) return inside;
        } else {
            if (pattern[at] == L'\\') ++at;
            if (pattern[at] == unit) return inside;
            next = pattern[at];
        }
        rangeStart = next;
    }
    return !inside;
}

// Whether the pattern element at `at` can match a character the tool does
// not print as itself (it prints an escape for those): "?" and a set can, a
// literal character cannot.
bool MatchesControlCharacter(std::wstring_view pattern, size_t at) {
    return pattern[at] == L'?' || (pattern[at] == L'[' && SetEnd(pattern, at) != kNone);
}

// Where the "?" or set at `at` ends.
size_t OneCharacterElementEnd(std::wstring_view pattern, size_t at) {
    return pattern[at] == L'[' ? SetEnd(pattern, at) + 1 : at + 1;
}

bool SameCharacter(wchar_t patternUnit, wchar_t nameUnit) {
    return patternUnit == nameUnit || (nameUnit == kAnyOne && patternUnit != L'/');
}

bool MatchWhole(std::wstring_view pattern, std::wstring_view name);

bool MatchFrom(std::wstring_view pattern, size_t p, std::wstring_view name, size_t n) {
    for (;;) {
        if (n < name.size() && name[n] == kAnyRun && (p == pattern.size() || pattern[p] != L'*')) {
            // The run takes at least one "?" or set of the pattern, then may
            // end or take more.
            if (p == pattern.size() || !MatchesControlCharacter(pattern, p)) return false;
            p = OneCharacterElementEnd(pattern, p);
            if (MatchFrom(pattern, p, name, n + 1)) return true;
            continue;
        }
        if (p == pattern.size()) {
            // Everything below a matching folder matches too.
            return n == name.size() || name[n] == L'/';
        }
        const wchar_t unit = pattern[p];
        switch (unit) {
        case L'?':
            if (n == name.size()) return false;
            break;
        case L'*':
            while (p < pattern.size() && pattern[p] == L'*') ++p;
            if (p == pattern.size()) return true;
            for (; n < name.size(); ++n) {
                if (MatchWhole(pattern.substr(p), name.substr(n))) return true;
            }
            return false;
        case L'[': {
            const size_t end = SetEnd(pattern, p);
            if (end == kNone) {
                if (n == name.size() || !SameCharacter(unit, name[n])) return false;
                break;
            }
            if (n == name.size() || !InSet(pattern, p + 1, end, name[n])) return false;
            p = end;
            break;
        }
        case L'\\':
            if (p + 1 < pattern.size()) ++p;
            if (n == name.size() || !SameCharacter(pattern[p], name[n])) return false;
            break;
        case L'/':
            if (n < name.size() && name[n] != L'/') return false;
            p = SkipSlashes(pattern, p);
            n = SkipSlashes(name, n);
            if (p == pattern.size()) return true;
            continue;
        case L'$':
            if (p + 1 == pattern.size()) return SkipSlashes(name, n) == name.size();
            [[fallthrough]];
        default:
            if (n == name.size() || !SameCharacter(unit, name[n])) return false;
            break;
        }
        ++p;
        ++n;
    }
}

// A leading "./" is ignored on both sides.
bool MatchSkippingDotSlash(std::wstring_view pattern, std::wstring_view name) {
    size_t p = 0;
    size_t n = 0;
    if (name.size() > 1 && name[0] == L'.' && name[1] == L'/') n = SkipSlashes(name, 1);
    if (pattern.size() > 1 && pattern[0] == L'.' && pattern[1] == L'/') p = SkipSlashes(pattern, 1);
    return MatchFrom(pattern, p, name, n);
}

bool MatchWhole(std::wstring_view pattern, std::wstring_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == L'^') pattern.remove_prefix(1);
    if (!pattern.empty() && pattern[0] == L'/' && (name.empty() || name[0] != L'/')) return false;
    const bool nameLeadingSlash = !name.empty() && name[0] == L'/';
    if (!pattern.empty() && (pattern[0] == L'*' || pattern[0] == L'/' || nameLeadingSlash)) {
        std::wstring_view bare = pattern;
        while (!bare.empty() && bare[0] == L'/') bare.remove_prefix(1);
        std::wstring_view bareName = name;
        while (!bareName.empty() && bareName[0] == L'/') bareName.remove_prefix(1);
        // Versions of the tool differ on a name with a leading "/" and a
        // pattern without: some skip its slashes, some do not.
        if (MatchSkippingDotSlash(bare, bareName)) return true;
        if (pattern[0] == L'*' || pattern[0] == L'/') return false;
    }
    return MatchSkippingDotSlash(pattern, name);
}

bool HasStandIn(std::wstring_view printedName) {
    for (wchar_t unit : printedName) {
        if (unit == L'?' || unit == L'\\' || unit >= kAnyRun) return true;
    }
    return false;
}

bool MayMatch(std::wstring_view pattern, std::wstring_view printedName, std::wstring& scratch) {
    if (!HasStandIn(printedName)) return MatchWhole(pattern, printedName);
    NameFromPrintedLine(printedName, scratch);
    return MatchWhole(pattern, scratch);
}

}  // namespace

bool PatternMayMatch(std::wstring_view pattern, std::wstring_view printedName) {
    std::wstring scratch;
    return MayMatch(pattern, printedName, scratch);
}

void PatternReach::Add(size_t line, std::wstring_view printedName, int32_t size) {
    if (!MayMatch(pattern_, printedName, scratch_)) return;
    if (line < target_) reachesEarlier_ = true;
    if (line == target_) reachesTarget_ = true;
    if (size == targetSize_) ++sameSize_;
}

MemberReach PatternReach::Result() const {
    if (!reachesTarget_ || targetSize_ <= 0) return MemberReach::Ambiguous;
    // The entry's printed name may be a best-fit look-alike of its true one
    // (the tool prints "e" for "\u0119"), which the tool does not match: its
    // first match is then a later member printed the same way, and only a
    // size of its own tells that file from the entry's.
    if (!reachesEarlier_) return sameSize_ == 1 ? MemberReach::FirstMatch : MemberReach::Ambiguous;
    return sameSize_ == 1 ? MemberReach::AmongOthers : MemberReach::Ambiguous;
}

MemberReach ReachOfPattern(std::wstring_view pattern, const std::vector<std::wstring_view>& lines,
                           const std::vector<int32_t>& sizes, size_t target) {
    if (target >= lines.size() || lines.size() != sizes.size()) return MemberReach::Ambiguous;
    PatternReach reach(pattern, target, sizes[target]);
    for (size_t line = 0; line < lines.size(); ++line) reach.Add(line, lines[line], sizes[line]);
    return reach.Result();
}

}  // namespace quarn
