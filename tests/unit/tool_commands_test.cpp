// What the plug-in hands the tool and how it reads names that come back:
// command lines, member patterns, the complaint line, and the names that must
// never reach outside the work folder or the host's folder.
#include <gtest/gtest.h>

#include <string>

#include "bridge/command_lines.h"
#include "bridge/entry_names.h"
#include "bridge/tool_environment.h"
#include "bridge/support_probe.h"
#include "tests/support/temp_folder.h"

namespace quarn {
namespace {

// The tool's runtime cuts its program name at the first blank outside
// quotes: an unquoted "C:\Program Files\..." would hand it "Files\..." as
// its first argument.
TEST(CommandLines, ListingsQuoteTheToolAndTheArchive) {
    EXPECT_EQ(L"\"C:\\Windows\\System32\\tar.exe\" tf \"D:\\a b\\x.7z\"",
              NameListCommand(L"C:\\Windows\\System32\\tar.exe", L"D:\\a b\\x.7z"));
    EXPECT_EQ(L"\"C:\\tools dir\\tar.exe\" tvf \"D:\\x.rar\"",
              VerboseListCommand(L"C:\\tools dir\\tar.exe", L"D:\\x.rar"));
}

TEST(CommandLines, LongPathsAreNeitherCutNorRefused) {
    std::wstring archive = L"D:\\" + std::wstring(600, L'a') + L".7z";
    std::wstring command = NameListCommand(L"C:\\t\\tar.exe", archive);
    EXPECT_EQ(L"\"C:\\t\\tar.exe\" tf \"" + archive + L"\"", command);
}

TEST(CommandLines, ExtractionQuotesEveryFieldEndsTheOptionsAndEscapesPatternCharacters) {
    const struct {
        const wchar_t* nameLine;
        const wchar_t* member;  // as it stands in the command, quotes included
    } cases[] = {
        {L"dir/001.jpg", L"\"dir/001.jpg\""},
        {L"[Author] Title/001.jpg", L"\"\\[Author\\] Title/001.jpg\""},
        {L"a*b?.png", L"\"a\\*b?.png\""},                       // "?" may stand for an unprintable character
        {L"^top$.png", L"\"\\^top\\$.png\""},                   // a leading "^" or final "$" would anchor
        {L"cost$", L"\"cost\\$\""},
        {L"-P", L"\"-P\""},                                       // after "--": a member, not an option
        {L"back\\\\slash.png", L"\"back\\\\slash.png\""},         // the listing's own escape stays
        {L"say \"hi\".png", L"\"say \\\"hi\\\".png\""},            // a quote stays inside the field
        {L"trailing\\\\", L"\"trailing\\\\\\\\\""},                // and so does a final backslash
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::wstring(L"\"C:\\my tools\\tar.exe\" xqf \"D:\\x.7z\" -C\"C:\\Temp\\quarn\\quarnx\" -- ") + c.member,
                  ExtractCommand(L"C:\\my tools\\tar.exe", L"D:\\x.7z", L"C:\\Temp\\quarn\\quarnx",
                                 MemberPatternFromNameLine(c.nameLine), true))
            << test::Utf8(c.nameLine);
    }
    // Without "q" when every member the pattern matches is to be extracted.
    EXPECT_EQ(L"\"tar.exe\" xf \"a.tar\" -C\"w\" -- \"a.jpg\"", ExtractCommand(L"tar.exe", L"a.tar", L"w", L"a.jpg", false));
}

TEST(ComplaintLine, OnlyTheWholeLineWithItsLineFeedCounts) {
    const struct {
        const wchar_t* line;
        bool endedByLineFeed;
        bool complaint;
    } cases[] = {
        {L"tar: Error opening archive: Unrecognized archive format", true, true},
        {L"tar.exe: Error opening archive: Unrecognized archive format", true, true},
        {L"TAR.EXE: ERROR OPENING ARCHIVE: UNRECOGNIZED ARCHIVE FORMAT", true, true},
        {L"tar: Error opening archive: Unrecognized archive format", false, false},
        {L"bsdtar: Error opening archive: Unrecognized archive format", true, false},
        {L"tar: Error opening archive: Unrecognized archive format.", true, false},
        {L" tar: Error opening archive: Unrecognized archive format", true, false},
        {L"tar.exe: Error opening archive: Failed to open 'x.7z'", true, false},
        {L"", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.complaint, IsUnrecognisedFormatLine(c.line, c.endedByLineFeed)) << test::Utf8(c.line);
    }
}

TEST(EntryNames, NamesThatWouldLeaveTheWorkFolderAreRefused) {
    const struct {
        const wchar_t* nameLine;
        bool contained;
    } cases[] = {
        {L"a.jpg", true},
        {L"dir/sub/a.jpg", true},
        {L"..a/b..c/a..jpg", true},
        {L"./a.jpg", true},
        {L"../a.jpg", false},
        {L"dir/../../Documents/report.docx", false},
        {L"dir\\..\\..\\x.dll", false},
        {L"dir/..", false},
        {L"..", false},
        // components Windows takes for a device, or names otherwise
        {L"CON", false},
        {L"dir/aux.jpg", false},
        {L"NUL/a.jpg", false},
        {L"a/com1.txt/b.jpg", false},
        {L"lpt9", false},
        {L"dir./a.jpg", false},
        {L"dir /a.jpg", false},
        {L"a.jpg.", false},
        {L"a.jpg ", false},
        {L"./dir/./a.jpg", true},
        {L"console/a.jpg", true},
        {L"dir/", true},
        {L"/etc/passwd", false},
        {L"\\Windows\\x.dll", false},
        {L"C:/x.dll", false},
        {L"a.jpg:stream", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.contained, IsContainedNameLine(c.nameLine)) << test::Utf8(c.nameLine);
    }
}

// The tool prints a backslash as two and a character it cannot show as an
// escape; only the first spells a name that a pattern finds again. Each row
// is a name line as the tool prints it.
TEST(EntryNames, NamesHoldingTheToolsEscapesAreNotAskedFor) {
    const struct {
        const wchar_t* nameLine;
        bool literal;
    } cases[] = {
        {L"a.jpg", true},
        {L"dir\\\\a.jpg", true},      // dir, a backslash, a.jpg
        {L"x\\\\ny.bin", true},       // a backslash before "ny.bin"
        {L"x\\ny.bin", false},        // x, a line feed, y.bin
        {L"t\\tb.bin", false},        // a tab
        {L"ctl\\001.bin", false},     // a control character in octal
        {L"end\\", false},            // cut after a backslash
        {L"x\\\\\\ny.bin", false},    // a backslash, then a line feed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.literal, IsLiteralNameLine(c.nameLine)) << test::Utf8(c.nameLine);
    }
}

// Only a name the tool writes to disk exactly as printed is looked for at
// its printed path; any other is found by walking the extraction folder.
TEST(NameLines, PlainWhenTheToolWritesThemAsPrinted) {
    const struct {
        const wchar_t* nameLine;
        bool plain;
    } cases[] = {
        {L"a.jpg", true},
        {L"deep/er/a b.jpg", true},
        {L"[Author] Title/01.jpg", true},  // a set to the tool's matching, not to the file system
        {L"\u5199\u771f/01.jpg", true},
        {L"?/01.jpg", false},  // a character the listing could not print
        {L"a*b.jpg", false},   // written as "a_b.jpg"
        {L"a\"b.jpg", false},
        {L"a<b>.jpg", false},
        {L"a|b.jpg", false},
        {L"a\\\\b.jpg", false},  // a literal backslash
        {L"./a.jpg", false},
        {L"a/./b.jpg", false},
        {L"a//b.jpg", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.plain, IsPlainNameLine(c.nameLine)) << test::Utf8(c.nameLine);
    }
}

// Environment blocks written with "|" for each terminating zero.
TEST(ToolEnvironment, LeavesOutTheToolsOwnOptionsAndKeepsTheRest) {
    const auto block = [](std::wstring text) {
        for (wchar_t& unit : text) unit = unit == L'|' ? L'\0' : unit;
        return text;
    };
    const struct {
        const wchar_t* host;
        const wchar_t* tool;
    } cases[] = {
        {L"A=1|TAR_READER_OPTIONS=mtree:checkfs|B=2||", L"A=1|B=2||"},
        {L"tar_reader_options=mtree:checkfs|PATH=C:\\x||", L"PATH=C:\\x||"},
        {L"TAR_WRITER_OPTIONS=zip:encryption|=C:=C:\\dir||", L"=C:=C:\\dir||"},
        {L"TAR_READER_OPTIONS_OLD=1|TAR_READER=2||", L"TAR_READER_OPTIONS_OLD=1|TAR_READER=2||"},
        {L"TAR_READER_OPTIONS=x||", L"||"},
        {L"", L"||"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(block(c.tool), EnvironmentForTool(block(c.host))) << test::Utf8(c.host);
    }
}

TEST(EntryNames, TargetPathFollowsTheToolsWindowsNames) {
    EXPECT_EQ(L"dir\\sub\\a.jpg", RelativePathFromNameLine(L"dir/sub/a.jpg"));
    EXPECT_EQ(L"[A] T\\a_b_.jpg", RelativePathFromNameLine(L"[A] T/a*b?.jpg"));
    EXPECT_EQ(L"q____.txt", RelativePathFromNameLine(L"q\"<>|.txt"));
}

// One rule for every file named after an entry: the plug-in's file output
// and spihost's output folder.
TEST(EntryNames, FileOutputNamesMustNameTheirOwnFileInTheHostsFolder) {
    const struct {
        const wchar_t* filename;
        bool plain;
    } cases[] = {
        {L"a.jpg", true}, {L"..a", true}, {L"a b [1].png", true}, {L"\x685C.jpg", true},
        {L".hidden", true}, {L"[Author] Title.png", true},
        // would leave the folder, or name a stream
        {L"..\\..\\x.dll", false}, {L"a\\b", false}, {L"a/b", false}, {L"C:x", false},
        {L"a:stream", false}, {L".", false}, {L"..", false}, {L"", false},
        // characters Windows refuses in names
        {L"what?.jpg", false}, {L"a*b", false}, {L"a<b>c", false}, {L"a|b", false},
        {L"say\"hi\"", false}, {L"line\nbreak", false},
        // Windows drops trailing dots and spaces and would open another name
        {L"trailing.", false}, {L"trailing ", false}, {L"a.jpg.", false}, {L"a.jpg .", false},
        // devices, in any case, with or without an extension
        {L"CON", false}, {L"con", false}, {L"Prn.txt", false}, {L"AUX.tar.gz", false}, {L"nul", false},
        {L"NUL .jpg", false}, {L"COM1", false}, {L"com9.jpg", false}, {L"LPT1", false}, {L"lpt9.png", false},
        {L"COM\u00B9.jpg", false}, {L"LPT\u00B3", false},
        // names that only begin like a device
        {L"CONSOLE.jpg", true}, {L"nul_.jpg", true}, {L"COM0", true}, {L"COM10", true}, {L"LPT", true},
        {L"0_CON", true}, {L"x.con", true}, {L"AUX_1.jpg", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.plain, IsPlainFileName(c.filename)) << test::Utf8(c.filename);
    }
}

}  // namespace
}  // namespace quarn
