// Folder parts in the records' path field: taken from the name line, kept
// within the wide and the narrow field without ever reading as another
// folder, and a host's "folder\name" finding its entry.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugin/code_pages.h"
#include "plugin/entry_query.h"
#include "plugin/folder_field.h"
#include "plugin/records.h"

namespace quarn {
namespace {

// The record text field's units less one for the terminating null. The shortened form's marker
// takes 10 of them, leaving 189 for the folders kept.
constexpr size_t kFieldLimit = kRecordTextUnits - 1;
// The ellipsis character that opens every shortened folder part.
const std::wstring kMarkerStart = L"\u2026";

// The thread's locale, and so CP_THREAD_ACP, for a scope.
class ScopedThreadLocale {
public:
    // SetThreadLocale changes the thread's ANSI code page, which the narrow conversions use; the
    // destructor restores it so later tests see the old one.
    explicit ScopedThreadLocale(LCID locale) : previous_(::GetThreadLocale()) { ::SetThreadLocale(locale); }
    ~ScopedThreadLocale() { ::SetThreadLocale(previous_); }

private:
    LCID previous_;
};
// The cases expect code page 932 under kJapanese and 1252 under kEnglish.
const LCID kJapanese = MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), SORT_DEFAULT);
const LCID kEnglish = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);

// `count` folders named by `name(i)`, each followed by "\".
std::wstring Folders(size_t count, const std::wstring& name) {
    // For a count of 3 and "f" this gives "f0\f1\f2\". Names from 10 up take one unit more, which
    // the lengths in the tests depend on.
    std::wstring folder;
    for (size_t i = 0; i < count; ++i) folder += name + std::to_wstring(i) + L"\\";
    return folder;
}

// The shortened form's parts: the marker (up to and with its "\") and the
// folders kept behind it.
std::wstring MarkerOf(const std::wstring& fitted) { return fitted.substr(0, fitted.find(L'\\') + 1); }
// Both split at the first backslash, since the marker's hexadecimal digits hold none. With no
// backslash, npos + 1 wraps to 0, so the marker comes out empty and all is kept.
std::wstring KeptOf(const std::wstring& fitted) { return fitted.substr(fitted.find(L'\\') + 1); }

// Slashes become backslashes, an empty folder between doubled slashes is kept, a leading slash
// gives a leading backslash, and a name without a slash has no folder part.
TEST(FolderPart, IsTheNameLineUpToItsLastSlashWithBackslashes) {
    const struct {
        const wchar_t* nameLine;
        const wchar_t* folder;
    } cases[] = {
        {L"cover.jpg", L""},
        {L"vol1/001.jpg", L"vol1\\"},
        {L"2019/summer/IMG_0001.JPG", L"2019\\summer\\"},
        {L"[Author] Title/p 1.png", L"[Author] Title\\"},
        {L"\x5199\x771F/\x685C.jpg", L"\x5199\x771F\\"},
        {L"/abs/x.jpg", L"\\abs\\"},
        {L"a//b.jpg", L"a\\\\"},
        {L"dir/", L"dir\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::wstring(c.folder), FolderPartOf(c.nameLine)) << c.nameLine;
}

TEST(FolderPart, AFolderPartThatFitsTheWideFieldIsKeptWhole) {
    // 198 units and a backslash make exactly kFieldLimit, the longest part kept whole.
    const std::wstring exact = std::wstring(kFieldLimit - 1, L'x') + L"\\";
    EXPECT_EQ(exact, FolderPartForWideField(exact));
    wchar_t field[kRecordTextUnits];
    // Filled with 0xCC first, so the comparisons show that FillFolderField wrote its own
    // terminator; the empty case shows an old text is cleared.
    std::memset(field, 0xCC, sizeof field);
    FillFolderField(exact, field);
    EXPECT_EQ(exact, field);
    FillFolderField(L"", field);
    EXPECT_EQ(std::wstring(), field);
}

TEST(FolderPart, ALongerOneKeepsItsLastWholeFoldersBehindAMarker) {
    // Worked lengths: 100+1+99+1 = 201 units, one over. The 60 short folders are 10 of 3 units and
    // 50 of 4, 230 in all; the last 47 make 188 units within 189, and one more would need 192. A
    // last folder of 250 or 300 units leaves nothing kept, and the surrogate pair stays with its
    // folder.
    const struct {
        const char* what;
        std::wstring folder;
        std::wstring kept;
    } cases[] = {
        {"one unit too long", std::wstring(100, L'a') + L"\\" + std::wstring(99, L'b') + L"\\",
         std::wstring(99, L'b') + L"\\"},
        {"many short folders", Folders(60, L"f"), Folders(60, L"f").substr(Folders(60, L"f").size() - 188)},
        {"its last folder alone is too long", L"a\\" + std::wstring(250, L'z') + L"\\", L""},
        {"one folder of 300 units", std::wstring(300, L'z') + L"\\", L""},
        {"a surrogate pair in the kept folders", std::wstring(150, L'a') + L"\\\xD83D\xDE00" + std::wstring(60, L'b') +
                                                     L"\\",
         L"\xD83D\xDE00" + std::wstring(60, L'b') + L"\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring fitted = FolderPartForWideField(c.folder);
        EXPECT_LE(fitted.size(), kFieldLimit);
        // The marker opens every shortened form, even when no folder is kept.
        EXPECT_EQ(0u, fitted.find(kMarkerStart));
        EXPECT_EQ(10u, MarkerOf(fitted).size()) << "the marker, eight hexadecimal digits and a backslash";
        EXPECT_EQ(c.kept, KeptOf(fitted));
        // Whole folders only: what is kept starts right after a "\" of the original.
        if (!c.kept.empty()) EXPECT_EQ(L'\\', c.folder[c.folder.size() - c.kept.size() - 1]);
    }
    // The kept folders are as many as fit: "f0\" ... takes the last whole
    // ones within the 189 units behind the marker.
    const std::wstring many = FolderPartForWideField(Folders(60, L"f"));
    // The kept part begins at the start of a folder name, not inside one.
    EXPECT_EQ(0u, KeptOf(many).find(L"f"));
}

TEST(FolderPart, TwoLongFoldersWithTheSameLastFoldersStayApart) {
    // Each first folder with its backslash is 201 units, too long to keep, so both keep only tail
    // and only their markers can differ. The last check shows the form depends only on the folder.
    const std::wstring tail = L"scans\\vol1\\";
    const std::wstring first = std::wstring(200, L'a') + L"\\" + tail;
    const std::wstring second = std::wstring(200, L'b') + L"\\" + tail;
    const std::wstring fittedFirst = FolderPartForWideField(first);
    const std::wstring fittedSecond = FolderPartForWideField(second);
    EXPECT_EQ(tail, KeptOf(fittedFirst));
    EXPECT_EQ(tail, KeptOf(fittedSecond));
    EXPECT_NE(fittedFirst, fittedSecond);
    EXPECT_EQ(fittedFirst, FolderPartForWideField(first)) << "the same folder always gives the same form";
}

TEST(FolderPart, TheNarrowFieldHoldsAtMost199BytesInEachCodePage) {
    // 写真 repeated: 2 bytes a character in code page 932, "?" in 1252.
    const std::wstring japanese = L"\x5199\x771F";
    const std::wstring fitsWide = Folders(14, japanese);      // 60 units, 88 bytes in 932
    const std::wstring tooLongIn932 = Folders(40, japanese);  // 190 units, 270 bytes in 932
    const struct {
        const char* what;
        LCID locale;
        UINT codePage;
        std::wstring folder;
        bool whole;
    } cases[] = {
        {"932, fits", kJapanese, 932, fitsWide, true},
        {"932, twice the bytes of its units", kJapanese, 932, tooLongIn932, false},
        {"1252, the characters it lacks as ?", kEnglish, 1252, tooLongIn932, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedThreadLocale locale(c.locale);
        wchar_t wide[kRecordTextUnits] = {};
        FillFolderField(c.folder, wide);
        ASSERT_EQ(c.folder, wide) << "the wide field holds it whole";
        char narrow[kRecordTextUnits];
        // Filled with 0xCC, so the text below stays within the limit only if the field was
        // terminated inside it.
        std::memset(narrow, 0xCC, sizeof narrow);
        NarrowFolderField(wide, narrow);
        const std::string text(narrow);
        EXPECT_LE(text.size(), kFieldLimit);
        if (c.whole) {
            // When it fits, the narrow field is the plain conversion, with no marker.
            EXPECT_EQ(CodePageFromWide(c.folder, c.codePage), text);
            continue;
        }
        // The marker, then whole folders: back in UTF-16 they end the folder part.
        const std::wstring back = WideFromCodePage(text, c.codePage);
        EXPECT_EQ(0u, back.find(kMarkerStart));
        // The kept folders must be a tail of whole folders, which the backslash checked just
        // before them shows.
        const std::wstring kept = KeptOf(back);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(c.folder.substr(c.folder.size() - kept.size()), kept);
        EXPECT_EQ(L'\\', c.folder[c.folder.size() - kept.size() - 1]);
        // Folders here are at most 7 bytes in 932, so a field left 12 or more bytes short would
        // have had room for another.
        EXPECT_GT(text.size(), kFieldLimit - 12) << "as many folders as fit";
    }
}

TEST(FolderPart, NarrowRecordsCarryTheNarrowFolderPart) {
    ScopedThreadLocale locale(kJapanese);
    fileInfoW wide{};
    wide.method[0] = 'T';
    std::wcscpy(wide.filename, L"\x685C.jpg");
    FillFolderField(L"\x5199\x771F\\\x8868\\", wide.path);  // 表 ends in the byte "\"
    fileInfo narrow;
    NarrowRecordFromWide(wide, narrow);
    // The path arrives whole as the plain 932 conversion, with 表's last byte still in place.
    EXPECT_EQ(CodePageFromWide(L"\x5199\x771F\\\x8868\\", 932), narrow.path);
    EXPECT_EQ(CodePageFromWide(L"\x685C.jpg", 932), narrow.filename);
    // Every byte after the text, to the end of the field, must be zero.
    for (size_t i = std::strlen(narrow.path); i < sizeof narrow.path; ++i) EXPECT_EQ(0, narrow.path[i]) << i;
}

TEST(QueryName, FolderAndNameFindTheirEntryAndABareNameAnyFolder) {
    // The rows show that a slash or a backslash works in any case, and that a bare name matches
    // its filename in any folder. A given folder must equal the entry's whole folder part, so
    // neither a tail of it nor the root matches. Without folders, a name with a folder matches
    // nothing.
    const struct {
        const char* what;
        const wchar_t* asked;
        bool withFolders;
        const wchar_t* folder;
        const wchar_t* filename;
        bool answers;
    } cases[] = {
        {"folder\\name", L"vol2\\001.jpg", true, L"vol2\\", L"001.jpg", true},
        {"folder/name", L"vol2/001.jpg", true, L"vol2\\", L"001.jpg", true},
        {"without regard to case", L"VOL2/Sub\\001.JPG", true, L"vol2\\sub\\", L"001.jpg", true},
        {"a bare name, any folder", L"001.jpg", true, L"vol2\\", L"001.jpg", true},
        {"a bare name at the root", L"001.jpg", true, L"", L"001.jpg", true},
        {"a wrong folder", L"vol1\\001.jpg", true, L"vol2\\", L"001.jpg", false},
        {"a folder's tail is no folder", L"sub\\001.jpg", true, L"vol2\\sub\\", L"001.jpg", false},
        {"folder given, entry at the root", L"vol2\\001.jpg", true, L"", L"001.jpg", false},
        {"a name holding the tool's pair for a backslash", L"x\\\\y.jpg", true, L"", L"x\\\\y.jpg", true},
        {"without folders, a folder never matches", L"vol2\\001.jpg", false, L"", L"001.jpg", false},
        {"without folders, a bare name", L"001.JPG", false, L"", L"001.jpg", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fileInfoW query;
        std::memset(&query, 0xCC, sizeof query);  // whatever the host left there
        ASSERT_TRUE(SetQueryName(query, c.asked, c.withFolders));
        EXPECT_EQ(c.answers, AnswersQueryName(query, c.folder, c.filename));
    }
}

// Worked limits: a trailing separator leaves no filename. 200 units, for the filename or for the
// folder part with its backslash, is one over the field. Without folders the whole name counts:
// 198+1+1 = 200 is refused and 197+1+1 = 199 is taken. A null name is refused too.
TEST(QueryName, NamesThatCannotEqualAnyRecordAreRefused) {
    const std::wstring long200(kRecordTextUnits, L'n');
    const struct {
        const char* what;
        std::wstring asked;
        bool withFolders;
        bool taken;
    } cases[] = {
        {"a folder", L"vol1\\", true, false},
        {"a folder, with /", L"vol1/", true, false},
        {"a filename of 200 units", L"a\\" + long200, true, false},
        {"a folder part of 200 units", std::wstring(199, L'f') + L"\\a.jpg", true, false},
        {"both parts of 199 units", std::wstring(198, L'f') + L"\\" + std::wstring(199, L'n'), true, true},
        {"without folders, 200 units in all", std::wstring(198, L'f') + L"\\a", false, false},
        {"without folders, 199 units", std::wstring(197, L'f') + L"\\a", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fileInfoW query{};
        EXPECT_EQ(c.taken, SetQueryName(query, c.asked.c_str(), c.withFolders));
    }
    fileInfoW query{};
    EXPECT_FALSE(SetQueryName(query, nullptr, true));
}

}  // namespace
}  // namespace quarn
