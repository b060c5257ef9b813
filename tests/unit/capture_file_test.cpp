// Captured tool output read back as lines: whole lines whatever their length,
// line ends as text mode reads them, bytes in the user's ANSI code page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/capture_file.h"
#include "plugin/code_pages.h"
#include "tests/support/temp_folder.h"

namespace quarn {
namespace {

struct Line {
    std::wstring text;
    bool endedByLineFeed;
    bool operator==(const Line& other) const {
        return text == other.text && endedByLineFeed == other.endedByLineFeed;
    }
};

std::vector<Line> ReadAll(CaptureReader& reader) {
    std::vector<Line> lines;
    Line line;
    while (reader.ReadLine(line.text, &line.endedByLineFeed)) lines.push_back(line);
    return lines;
}

std::vector<Line> LinesOf(const std::string& bytes) {
    test::TempFolder folder;
    std::wstring path = folder / L"capture.txt";
    test::WriteFileBytes(path, bytes);
    CaptureReader reader;
    EXPECT_TRUE(reader.Open(path.c_str()));
    return ReadAll(reader);
}

// The same bytes read from memory, as the probe's kept verbose listing is.
std::vector<Line> LinesInMemory(const std::string& bytes) {
    CaptureReader reader;
    reader.OpenBytes(bytes);
    return ReadAll(reader);
}

TEST(CaptureReader, LineEndsAsTextModeReadsThem) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Line> lines;
    } cases[] = {
        {"empty file", "", {}},
        {"line feeds", "a\nb\n", {{L"a", true}, {L"b", true}}},
        {"CR LF", "a\r\nb\r\n", {{L"a", true}, {L"b", true}}},
        {"last line keeps its last character", "a\nlast", {{L"a", true}, {L"last", false}}},
        {"empty lines", "\n\r\n", {{L"", true}, {L"", true}}},
        {"a lone CR stays", "a\rb\n", {{L"a\rb", true}}},
        {"CR before the end of file stays", "a\r", {{L"a\r", false}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.lines, LinesOf(c.bytes)) << c.what;
        EXPECT_EQ(c.lines, LinesInMemory(c.bytes)) << c.what << " (in memory)";
    }
}

TEST(CaptureReader, LongLinesArriveWholeSoPairsKeepTheirOrder) {
    std::string longLine(600000, 'x');  // beyond one read chunk too
    std::vector<Line> lines = LinesOf(std::string(300, 'n') + "\n" + longLine + "\nend\n");
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(300u, lines[0].text.size());
    EXPECT_EQ(600000u, lines[1].text.size());
    EXPECT_EQ(L"end", lines[2].text);
}

// Bytes above 0x7F and the characters they stand for in the two code pages
// the tests run under (this program runs once under each), written out.
struct HighBytes {
    UINT codePage;
    std::string bytes;
    std::wstring text;
};
const HighBytes kHighBytes[] = {
    {1252, "\xE9", L"\u00E9"},
    {1252, "\x80", L"\u20AC"},
    {1252, "\x9F", L"\u0178"},
    {932, "\x82\xA0", L"\u3042"},
    {932, "\x95\x5C", L"\u8868"},  // its second byte is a backslash's
    {932, "\xB1", L"\uFF71"},        // a half-width katakana: one byte
};

std::vector<HighBytes> HighBytesOfThisCodePage() {
    std::vector<HighBytes> rows;
    for (const HighBytes& row : kHighBytes) {
        if (row.codePage == ::GetACP()) rows.push_back(row);
    }
    return rows;
}

std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST(CaptureReader, BytesAreDecodedInTheUsersAnsiCodePage) {
    const std::vector<HighBytes> rows = HighBytesOfThisCodePage();
    ASSERT_FALSE(rows.empty()) << "no expectations for code page " << ::GetACP();
    for (const HighBytes& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        std::vector<Line> lines = LinesOf("caf" + row.bytes + ".jpg\n");
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(L"caf" + row.text + L".jpg", lines[0].text);
    }
}

TEST(CaptureReader, AByteAbove7FAnywhereInALineIsDecoded) {
    // A line is passed over several bytes at a time; a byte above 0x7F must
    // be seen wherever it falls, and only in its own line.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"first byte", "", "abcdefghijklmnop"},
        {"inside the first word", "abc", "defghijklmnop"},
        {"in the word that holds the line feed", "abcdefghijklm", ""},
        {"far into a long line", std::string(4099, 'x'), "yz"},
        {"across a read chunk", std::string(256 * 1024 - 1, 'x'), std::string(9, 'y')},
        {"after a read chunk", std::string(256 * 1024 + 13, 'x'), ""},
    };
    const std::vector<HighBytes> rows = HighBytesOfThisCodePage();
    ASSERT_FALSE(rows.empty()) << "no expectations for code page " << ::GetACP();
    for (const HighBytes& row : rows) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + testing::PrintToString(row.bytes));
            std::vector<Line> lines = LinesOf("ab\n" + c.before + row.bytes + c.after + "\nplain text line\n");
            ASSERT_EQ(3u, lines.size());
            EXPECT_EQ(L"ab", lines[0].text);
            EXPECT_EQ(Widened(c.before) + row.text + Widened(c.after), lines[1].text);
            EXPECT_EQ(L"plain text line", lines[2].text);
        }
    }
}

TEST(CaptureReader, RewindReadsTheSameLinesAgain) {
    test::TempFolder folder;
    std::wstring path = folder / L"capture.txt";
    test::WriteFileBytes(path, "one\ntwo\n");
    CaptureReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    std::vector<Line> first = ReadAll(reader);
    ASSERT_TRUE(reader.Rewind());
    EXPECT_EQ(first, ReadAll(reader));
    EXPECT_EQ(2u, first.size());

    const std::string bytes = "one\r\ntwo";
    reader.OpenBytes(bytes);
    first = ReadAll(reader);
    ASSERT_TRUE(reader.Rewind());
    EXPECT_EQ(first, ReadAll(reader));
    EXPECT_EQ(2u, first.size());
}

// A capture read while the tool still writes it, in pieces that fall
// anywhere: each line comes once it is whole, never a part of one, and in
// the end the same lines as read after the tool; the follower's bytes are
// exactly those written so far.
TEST(CaptureReader, ReadsACaptureWhileItIsWrittenOneWholeLineAtATime) {
    const std::string longLine(256 * 1024 + 5, 'x');  // beyond one read
    const struct {
        const char* what;
        std::vector<std::string> pieces;
    } cases[] = {
        {"line ends split between pieces", {"one\r", "\ntw", "o\r\n", "three"}},
        {"several lines in one piece", {"a\nb\nc", "\n"}},
        {"a line longer than a read", {longLine.substr(0, 100000), longLine.substr(100000), "\nend\n"}},
        {"empty lines", {"\n", "\r\n", "x"}},
        {"nothing written", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        const std::wstring path = folder / L"capture.txt";
        UniqueFile writer = CreateCaptureFile(path.c_str());
        ASSERT_TRUE(writer.valid());
        CaptureReader reader;
        ASSERT_TRUE(reader.OpenWhileWritten(path.c_str()));
        CaptureFollower follower;
        ASSERT_TRUE(follower.Open(path.c_str()));
        std::vector<Line> lines;
        std::string written;
        std::string followed;
        for (const std::string& piece : c.pieces) {
            DWORD wrote = 0;
            ASSERT_TRUE(::WriteFile(writer.get(), piece.data(), static_cast<DWORD>(piece.size()), &wrote, nullptr));
            written += piece;
            for (const Line& line : ReadAll(reader)) lines.push_back(line);
            EXPECT_FALSE(reader.failed());
            const size_t wholeLines = static_cast<size_t>(std::count(written.begin(), written.end(), '\n'));
            EXPECT_EQ(wholeLines, lines.size()) << "every whole line, and nothing more, after " << written.size();
            ASSERT_TRUE(follower.ReadMore(followed));
            EXPECT_EQ(written, followed);
        }
        writer.reset();
        reader.WriterEnded();
        for (const Line& line : ReadAll(reader)) lines.push_back(line);
        EXPECT_EQ(LinesOf(written), lines);
    }
}

TEST(CaptureReader, MissingFileDoesNotOpen) {
    test::TempFolder folder;
    CaptureReader reader;
    EXPECT_FALSE(reader.Open((folder / L"missing.txt").c_str()));
    std::wstring line;
    EXPECT_FALSE(reader.ReadLine(line));
}

}  // namespace
}  // namespace quarn
