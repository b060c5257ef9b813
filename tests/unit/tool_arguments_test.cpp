// What the tool receives of each argument. The pure rows check the exact
// narrow form and the choice of a path's form; the property rows start the
// narrow-argv double through the plug-in's own tool start with the plug-in's
// own command lines, and compare the bytes it received, converted and split
// as a Windows runtime does, with what was meant. Run in code page 1252 and
// (a second ctest entry) 932.
#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "bridge/capture_file.h"
#include "bridge/child_process.h"
#include "bridge/command_lines.h"
#include "bridge/tool_arguments.h"
#include "bridge/tool_run.h"
#include "plugin/code_pages.h"
#include "tests/doubles/narrow-argv/narrow_argv.h"
#include "tests/support/built_files.h"
#include "tests/support/temp_folder.h"

namespace quarn {
namespace {

using test::TempFolder;
using test::Utf8;

constexpr wchar_t kFullwidthQuote[] = L"\uFF02";
constexpr wchar_t kFullwidthHyphen[] = L"\uFF0D";

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 0xF];
    }
    return hex;
}

// ---- the exact narrow form, whatever this process's code page ----

TEST(NarrowFormForTool, OnlyTextThatConvertsExactlyHasOne) {
    struct Case {
        const wchar_t* text;
        UINT codePage;
        const char* bytes;  // null: none
    } cases[] = {
        {L"C:\\Archives\\a b.zip", 1252, "C:\\Archives\\a b.zip"},
        {L"", 1252, ""},
        {L"caf\u00e9", 1252, "caf\xe9"},
        {L"Zdj\u0119cia", 1252, nullptr},  // best fit would give "Zdjecia", another file
        {L"Zdj\u0119cia", 1250, "Zdj\xea" "cia"},
        {L"a\uFF02 -P \uFF02b", 1252, nullptr},  // best fit would end the quoted argument
        {L"\uFF0DP", 1252, nullptr},             // best fit would make an option
        {L"\u0100", 1252, nullptr},
        {L"\u5199\u771f", 1252, nullptr},
        {L"\u5199\u771f", 932, "\x8e\xca\x90\x5e"},  // 写真; the trail byte of 真 is '^'
        {L"\u8868", 932, "\x95\x5c"},                // 表: its trail byte is '\\'
        {L"\uFF02", 932, "\xfa\x57"},                // 932 holds the fullwidth quote itself
        {L"\uFF0D", 932, "\x81\x7c"},
        {L"Zdj\u0119cia", 932, nullptr},
        {L"a\xd800z", 1252, nullptr},  // a lone surrogate
        {L"a\xd800z", CP_UTF8, nullptr},
        {L"Zdj\u0119cia \u5199", CP_UTF8, "Zdj\xc4\x99" "cia \xe5\x86\x99"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> narrow = NarrowFormForTool(c.text, c.codePage);
        ASSERT_EQ(c.bytes != nullptr, narrow.has_value()) << Utf8(c.text) << " in " << c.codePage;
        if (c.bytes != nullptr) {
            EXPECT_EQ(Hex(c.bytes), Hex(*narrow)) << Utf8(c.text) << " in " << c.codePage;
        }
    }
}

// ---- which form of a path goes on the command line ----

std::wstring ExactShortForm(const std::wstring&) { return L"C:\\ZDJCIA~1\\A~1.ZIP"; }
std::wstring InexactShortForm(const std::wstring&) { return L"C:\\ZDJ\u0118CI~1\\A~1.ZIP"; }
std::wstring NoShortForm(const std::wstring&) { return {}; }
std::wstring SameAsLongForm(const std::wstring& path) { return path; }

TEST(ToolFormOfPath, TheLongFormWhenExactElseAnExactShortFormElseNone) {
    const std::wstring exact = L"C:\\Archives\\a.zip";
    const std::wstring polish = L"C:\\Zdj\u0119cia\\a.zip";
    struct Case {
        const wchar_t* what;
        std::wstring path;
        ShortPathReader shortForm;
        std::optional<std::wstring> form;
    } cases[] = {
        {L"exact", exact, ExactShortForm, exact},
        {L"inexact, exact short form", polish, ExactShortForm, L"C:\\ZDJCIA~1\\A~1.ZIP"},
        {L"inexact, inexact short form", polish, InexactShortForm, std::nullopt},
        {L"inexact, volume without short names", polish, NoShortForm, std::nullopt},
        {L"inexact, short form is the long one", polish, SameAsLongForm, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.form, ToolFormOfPath(c.path, 1252, c.shortForm)) << Utf8(c.what);
    }
}

TEST(ToolFormOfPath, OneInexactPathLeavesTheCommandUnmade) {
    ToolCommandPaths paths{L"C:\\Tools\\tar.exe", L"C:\\a\uFF02 -P \uFF02b.zip", L"C:\\Temp\\quarn"};
    const ToolCommandPaths before = paths;
    EXPECT_FALSE(MakeToolCommandPathsExact(paths, 1252, NoShortForm));
    EXPECT_EQ(before.archive, paths.archive);
    ASSERT_TRUE(MakeToolCommandPathsExact(paths, 1252, ExactShortForm));
    EXPECT_EQ(L"C:\\Tools\\tar.exe", paths.tool);
    EXPECT_EQ(L"C:\\ZDJCIA~1\\A~1.ZIP", paths.archive);
    EXPECT_EQ(L"C:\\Temp\\quarn", paths.workDirectory);
}

// ---- the double's own split, which the property rows rely on ----

TEST(NarrowArgvDouble, SplitsAsTheWindowsRuntimeDoes) {
    struct Case {
        const char* line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"\"C:\\a b\\tar.exe\" xf \"x y.zip\"", {"C:\\a b\\tar.exe", "xf", "x y.zip"}},
        {"tar.exe  a\\\\b \"c\\\\\" -C\"d e\\\\\"", {"tar.exe", "a\\\\b", "c\\", "-Cd e\\"}},
        {"p \"a\\\"b\" a\\\\\\\"b \"q\"\"r\"", {"p", "a\"b", "a\\\"b", "q\"r"}},
        {"p \"\" x", {"p", "", "x"}},
        {"\"C:\\a\\\" b", {"C:\\a\\", "b"}},  // the program name takes no escapes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.arguments, SplitNarrowCommandLine(c.line, 1252)) << c.line;
    }
    // A trail byte that looks like a backslash stays with its character.
    EXPECT_EQ((std::vector<std::string>{"p", "\x95\x5c", "x"}), SplitNarrowCommandLine("p \"\x95\x5c\" x", 932));
}

// ---- the property rows: what the double receives ----

// The arguments the double received, or none when it did not run.
class NarrowArgvRun {
public:
    explicit NarrowArgvRun(const TempFolder& folder)
        : program_(folder / L"narrow-argv.exe"), capture_(folder / L"argv.txt") {
        EXPECT_TRUE(::CopyFileW(test::WindowsPathOfBuiltFile(NARROW_ARGV).c_str(), program_.c_str(), FALSE));
    }

    // Through the plug-in's tool start, which refuses an inexact line.
    ToolRun Run(const std::wstring& commandLine) {
        received_.clear();
        ToolRun ran;
        {
            UniqueFile output = CreateCaptureFile(capture_.c_str());
            ran = RunTool(program_, commandLine, output.get(), nullptr);
        }
        if (ran == ToolRun::Ended) Parse(test::ReadFileBytes(capture_));
        return ran;
    }

    // Straight through the child-process start, with no check at all: what
    // the tool would receive of a line the plug-in never hands it.
    void RunUnchecked(const std::wstring& commandLine) {
        received_.clear();
        {
            UniqueFile output = CreateCaptureFile(capture_.c_str());
            ChildStart how;
            how.program = program_.c_str();
            how.commandLine = commandLine;
            how.output = output.get();
            how.creationFlags = DETACHED_PROCESS;
            ChildProcess child;
            ASSERT_TRUE(child.Start(how));
            ASSERT_TRUE(child.Wait(INFINITE));
        }
        Parse(test::ReadFileBytes(capture_));
    }

    const std::vector<std::string>& received() const { return received_; }
    // A received argument read back in this system's code page.
    std::wstring Wide(size_t i) const { return i < received_.size() ? WideFromCodePage(received_[i], CP_ACP) : L""; }

private:
    void Parse(const std::string& text) {
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            std::string bytes;
            for (size_t i = start; i + 1 < end; i += 2) {
                bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
            }
            received_.push_back(bytes);
        }
    }

    std::wstring program_;
    std::wstring capture_;
    std::vector<std::string> received_;
};

bool InCodePage932() { return ::GetACP() == 932; }

// The long form of an existing path, without a trailing backslash: what two
// spellings of one file share.
std::wstring FileIdentity(const std::wstring& path) {
    wchar_t longPath[4 * MAX_PATH];
    DWORD units = ::GetLongPathNameW(path.c_str(), longPath, 4 * MAX_PATH);
    std::wstring identity = units == 0 || units >= 4 * MAX_PATH ? path : std::wstring(longPath, units);
    while (identity.size() > 3 && identity.back() == L'\\') identity.pop_back();
    return identity;
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
    return ::lstrcmpiW(FileIdentity(a).c_str(), FileIdentity(b).c_str()) == 0;
}

// Argument texts; `exact1252` and `exact932` say whether the text has an
// exact form in that code page (else a path needs its short form, and a
// pattern is refused).
struct ArgumentCase {
    const char* what;
    std::wstring text;
    bool exact1252;
    bool exact932;
    bool fileName;  // a valid file name, so also tried as every path
};

const std::vector<ArgumentCase>& ArgumentCases() {
    static const std::vector<ArgumentCase> cases = {
        {"plain", L"plain", true, true, true},
        {"spaces", L"two  spaces and a tab\t", true, true, false},
        {"spaces in a file name", L"two  spaces", true, true, true},
        {"quotes", L"say \"hi\" \"", true, true, false},
        {"backslashes before a quote", L"a\\\"b\\\\\"c", true, true, false},
        {"backslashes at the end", L"dir\\\\", true, true, false},
        {"leading hyphen", L"-P", true, true, true},
        {"leading at sign", L"@list", true, true, true},
        {"fullwidth quotation marks", std::wstring(L"a") + kFullwidthQuote + L" -P " + kFullwidthQuote + L"b", false,
         true, true},
        {"fullwidth hyphen", std::wstring(kFullwidthHyphen) + L"P", false, true, true},
        {"Polish", L"Zdj\u0119cia", false, false, true},
        {"Japanese", L"\u5199\u771f \u8868", false, true, true},
        {"Latin-1", L"caf\u00e9", true, false, true},
    };
    return cases;
}

bool ExactHere(const ArgumentCase& c) { return InCodePage932() ? c.exact932 : c.exact1252; }

TEST(ToolCommandLine, EveryPatternReachesTheToolExactlyOrTheToolIsNotRun) {
    TempFolder folder;
    NarrowArgvRun run(folder);
    for (const ArgumentCase& c : ArgumentCases()) {
        SCOPED_TRACE(c.what);
        const std::wstring pattern = MemberPatternFromNameLine(c.text);
        const std::wstring command =
            ExtractCommand(L"C:\\Tools\\tar.exe", L"C:\\a.zip", L"C:\\Temp\\quarn\\", pattern, true);
        ASSERT_EQ(ExactHere(c), ReachesToolExactly(pattern));
        if (!ExactHere(c)) {
            EXPECT_EQ(ToolRun::NotStarted, run.Run(command));
            continue;
        }
        ASSERT_EQ(ToolRun::Ended, run.Run(command));
        ASSERT_EQ(6u, run.received().size()) << Utf8(command);
        EXPECT_EQ("C:\\Tools\\tar.exe", run.received()[0]);
        EXPECT_EQ("xqf", run.received()[1]);
        EXPECT_EQ("C:\\a.zip", run.received()[2]);
        EXPECT_EQ("-CC:\\Temp\\quarn\\", run.received()[3]);
        EXPECT_EQ("--", run.received()[4]);
        EXPECT_EQ(*NarrowFormForTool(pattern, CP_ACP), run.received()[5]);
        EXPECT_EQ(pattern, run.Wide(5));
    }
}

// Every path of every command, in every spelling the table gives, names the
// meant file for the tool: the long form where that is exact, the short form
// where only that is, and nowhere can a look-alike split the line.
TEST(ToolCommandLine, EveryPathReachesTheToolAsTheSameFile) {
    TempFolder folder;
    NarrowArgvRun run(folder);
    std::vector<ArgumentCase> cases;
    for (const ArgumentCase& c : ArgumentCases()) {
        if (c.fileName) cases.push_back(c);
    }
    // Paths of the longest length a host may hand over: 259 units.
    const std::wstring base = folder.path() + L"\\";
    cases.push_back({"259 units", std::wstring(259 - base.size(), L'n'), true, true, true});
    cases.push_back({"259 units, Polish", L"\u0119" + std::wstring(259 - base.size() - 1, L'n'), false, false, true});
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is the work folder and holds the tool and the archive;
        // a path of the longest length is the archive itself.
        const bool longest = c.text.size() > 100;
        const std::wstring work = longest ? folder.path() : base + c.text;
        if (!longest) {
            ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr)) << Utf8(work);
        }
        ToolCommandPaths paths{work + L"\\t.exe", longest ? base + c.text : work + L"\\" + c.text + L".zip",
                               work + L"\\"};
        test::WriteFileBytes(paths.tool, "tool");
        test::WriteFileBytes(paths.archive, "archive");
        const ToolCommandPaths meant = paths;
        const bool made = MakeToolCommandPathsExact(paths);
        // Wine makes a short name of ASCII for every long name, so every
        // path has a form here; a volume without short names is the pure
        // rows' and inexact_paths_test's.
        ASSERT_TRUE(made);
        if (ExactHere(c)) {
            EXPECT_EQ(meant.archive, paths.archive);
        }
        struct Command {
            std::wstring line;
            std::vector<const std::wstring*> pathArguments;  // in argv order, null for fixed words
        } commands[] = {
            {NameListCommand(paths.tool, paths.archive), {&meant.tool, nullptr, &meant.archive}},
            {VerboseListCommand(paths.tool, paths.archive), {&meant.tool, nullptr, &meant.archive}},
            {ExtractCommand(paths.tool, paths.archive, paths.workDirectory, L"m", true),
             {&meant.tool, nullptr, &meant.archive, &meant.workDirectory, nullptr, nullptr}},
        };
        for (const Command& command : commands) {
            ASSERT_EQ(ToolRun::Ended, run.Run(command.line)) << Utf8(command.line);
            ASSERT_EQ(command.pathArguments.size(), run.received().size()) << Utf8(command.line);
            for (size_t i = 0; i < command.pathArguments.size(); ++i) {
                const std::wstring* meantPath = command.pathArguments[i];
                if (meantPath == nullptr) continue;
                std::wstring received = run.Wide(i);
                if (received.rfind(L"-C", 0) == 0) received = received.substr(2);
                EXPECT_TRUE(SameFile(*meantPath, received)) << Utf8(received) << " for " << Utf8(*meantPath);
            }
        }
    }
}

// What the system's best fit makes of each character when nothing checks it:
// measured, so the report can say what a tool would have opened.
TEST(ToolCommandLine, WhatBestFitMakesOfLookAlikes) {
    TempFolder folder;
    NarrowArgvRun run(folder);
    const wchar_t* characters[] = {L"\uFF02", L"\uFF0D", L"\u0119", L"\u0100", L"\u5199"};
    for (const wchar_t* character : characters) {
        const std::wstring line = std::wstring(L"p x") + character + L"x";
        run.RunUnchecked(line);
        ASSERT_FALSE(run.received().empty());
        std::string joined;
        for (size_t i = 1; i < run.received().size(); ++i) joined += (i > 1 ? "|" : "") + run.received()[i];
        std::cout << "[ best fit " << ::GetACP() << " ] U+" << std::hex << static_cast<unsigned>(character[0])
                  << std::dec << " in x?x arrives as [" << joined << "] (" << Hex(joined) << ")\n";
        // The double converts as the system does: the same bytes as this
        // process's own conversion with best fit, split.
        EXPECT_EQ(SplitNarrowCommandLine(BestFitNarrow(line, CP_ACP), CP_ACP), run.received());
    }
}

}  // namespace
}  // namespace quarn
