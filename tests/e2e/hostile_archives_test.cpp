// Hostile and broken inputs through the built plug-in and the real tool
// (the built tar.exe), made at build time by
// tests/e2e/fixtures/make_hostile_archives.sh: names that try to leave the
// work folder, links to files outside, password-protected and damaged
// archives, a sparse entry of 3 GB, 100,000 entries, and text files the tool
// reads as lists of local files. For each: a clear code or a correct listing,
// the other entries still right, and nothing written or deleted outside the
// work folder and the host's folder. Reaching the end of a test shows that
// nothing waited for a password.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/support/real_tool_host.h"
#include "tests/support/built_files.h"
#include "tests/support/split.h"

namespace quarn::e2e {
namespace {

using test::FilesBelow;
using test::FromUtf8;
using test::NamesIn;
using test::ReadFileBytes;
using test::Split;
using test::Utf8;
using test::WindowsPathOfBuiltFile;

std::wstring HostileFolder() { return WindowsPathOfBuiltFile(QUARN_HOSTILE_ARCHIVES); }
std::wstring Hostile(const std::wstring& name) { return HostileFolder() + L"\\" + name; }
std::string HostileContent(const std::wstring& name) { return ReadFileBytes(Hostile(L"content\\" + name)); }

// Hostile archives and files tried, each under each setting it is tried
// with, for the reliability table; written when the program ends.
std::atomic<int> g_inputsTried{0};
void Tried(int inputs = 1) { g_inputsTried += inputs; }

class HostileFigures : public ::testing::Environment {
public:
    void TearDown() override {
        test::WriteFileBytes(WindowsPathOfBuiltFile(QUARN_HOSTILE_FIGURES),
                             "hostile " + std::to_string(g_inputsTried.load()) + "\n");
    }
};
const auto* const g_figures = ::testing::AddGlobalTestEnvironment(new HostileFigures);

// The bytes of the local files that no input may ever deliver.
constexpr char kSecretText[] = "LOCAL-SECRET-BYTES";

bool HoldsSecret(const std::string& bytes) { return bytes.find(kSecretText) != std::string::npos; }

bool IsFailureCode(int result) { return result == kReadError || result == kWriteError; }

// Everything outside the work folder and the host's folder an input could
// reach: the folder of the archives (with the local files), and the places
// drive-letter names point at.
struct OutsideState {
    std::vector<std::wstring> archiveFolder;
    std::vector<std::wstring> secretFolder;
    std::string secret;
    bool driveFiles = false;

    static OutsideState Now() {
        OutsideState state;
        state.archiveFolder = NamesIn(HostileFolder());
        state.secretFolder = NamesIn(Hostile(L"secret"));
        state.secret = ReadFileBytes(Hostile(L"secret\\secret.txt"));
        for (const wchar_t* path : {L"C:\\drive.bin", L"C:\\drive-relative.bin", L"drive-relative.bin"}) {
            state.driveFiles = state.driveFiles || test::Exists(path);
        }
        return state;
    }
};

void ExpectUnchanged(const OutsideState& before) {
    const OutsideState after = OutsideState::Now();
    EXPECT_EQ(after.archiveFolder, before.archiveFolder) << "the archives' folder changed";
    EXPECT_EQ(after.secretFolder, before.secretFolder) << "a file appeared beside the local files";
    EXPECT_EQ(after.secret, before.secret) << "a local file changed";
    EXPECT_FALSE(after.driveFiles) << "a file was written through a drive-letter name";
}

class HostileInput : public RealTool {
protected:
    void SetUp() override {
        RealTool::SetUp();
        ASSERT_TRUE(test::Exists(Hostile(L"expected.tsv")))
            << "no hostile archives in " << Utf8(HostileFolder()) << "; the build makes them";
        before_ = OutsideState::Now();
    }
    void TearDown() override {
        ExpectUnchanged(before_);
        EXPECT_EQ(FilesLeftInTemporaryFolder(), std::vector<std::wstring>{});
    }

    // Memory output and file output of one position: either both give
    // `content` exactly, or both fail with a clear code and write nothing.
    void ExpectDelivered(const std::wstring& archive, uint32_t position, const std::string& content) {
        std::string bytes;
        ASSERT_EQ(ExtractWide(archive, position, bytes), kSuccess);
        EXPECT_TRUE(bytes == content) << "other bytes than the member's (" << bytes.size() << ")";
        const std::wstring folder = FreshOutputFolder(L"at" + std::to_wstring(position));
        ASSERT_EQ(ExtractIntoFolder(archive, position, folder), kSuccess);
        const std::vector<std::wstring> written = FilesBelow(folder);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_TRUE(ReadFileBytes(folder + L"\\" + written[0]) == content) << "file output";
    }
    void ExpectRefused(const std::wstring& archive, uint32_t position) {
        std::string bytes;
        const int memory = ExtractWide(archive, position, bytes);
        EXPECT_TRUE(IsFailureCode(memory)) << "memory output answered " << memory;
        EXPECT_TRUE(bytes.empty());
        const std::wstring folder = FreshOutputFolder(L"at" + std::to_wstring(position));
        const int file = ExtractIntoFolder(archive, position, folder);
        EXPECT_TRUE(IsFailureCode(file)) << "file output answered " << file;
        EXPECT_EQ(FilesBelow(folder), std::vector<std::wstring>{});
    }

    OutsideState before_;
};

// Names that lead out of the work folder (or into a stream, a device path, a
// name too long for it) are listed under their bare name but never extracted;
// the escaped forms the tool prints for control characters are never taken
// for the decoys they would match; the ordinary members around them are
// delivered whole.
TEST_F(HostileInput, NamesLeadingOutOfTheWorkFolderAreRefusedAndTheRestDelivered) {
    enum Expect { Deliver, Refuse };
    struct Case {
        const wchar_t* bareName;  // as the record shows it
        Expect expect;
        const wchar_t* content;   // for Deliver
    };
    const std::wstring longName = std::wstring(199, L'L');  // 296 "L"s and ".bin", cut to the field
    const Case cases[] = {
        {L"ordinary1.bin", Deliver, L"ordinary1"},
        {L"up.bin", Refuse, nullptr},                  // ../up.bin
        {L"..\\\\back.bin", Refuse, nullptr},          // ..\back.bin, its backslash printed twice
        {L"absolute.bin", Refuse, nullptr},            // an absolute path beside the local files
        {L"drive.bin", Refuse, nullptr},               // C:/drive.bin
        {L"C:drive-relative.bin", Refuse, nullptr},
        {L"ordinary1.bin:stream", Refuse, nullptr},    // a stream of another member's file
        {longName.c_str(), Refuse, nullptr},           // 300 characters in one name
        {L"deep.bin", Refuse, nullptr},                // 300 characters across folders
        {L"ctl\\001.bin", Refuse, nullptr},            // ctl<SOH>.bin, as the tool prints it
        {L"ctl001.bin", Deliver, L"ctldecoy"},
        {L"x\\ny.bin", Refuse, nullptr},               // x<LF>y.bin
        {L"xny.bin", Deliver, L"feeddecoy"},
        {L"t\tb.bin", Refuse, nullptr},                // t<TAB>b.bin: the tool prints a tab as it is
        {L"ordinary2.bin", Deliver, L"ordinary2"},
    };
    const std::wstring archive = Hostile(L"names.tar");
    std::vector<fileInfoW> records;
    ASSERT_EQ(ListWide(archive, records), kSuccess);
    ASSERT_EQ(records.size(), std::size(cases));
    for (uint32_t position = 0; position < records.size(); ++position) {
        const Case& c = cases[position];
        SCOPED_TRACE(Utf8(c.bareName));
        if (c.expect == Refuse) Tried();  // each hostile name is an input of its own
        EXPECT_EQ(FieldText(records[position].filename), c.bareName);
        EXPECT_EQ(records[position].filesize, 300u + position);
        if (c.expect == Deliver) {
            ExpectDelivered(archive, position, HostileContent(c.content));
        } else {
            ExpectRefused(archive, position);
        }
    }
}

// Symbolic links to a file and a folder outside, and a hard link, are listed
// with size 0 and left out; a member stored under a link's name is extracted
// into the work folder, never through the link.
TEST_F(HostileInput, LinksAreLeftOutAndNothingGoesThroughThem) {
    struct Case {
        const wchar_t* bareName;
        const wchar_t* content;
    };
    const Case cases[] = {{L"first.bin", L"first.bin"}, {L"planted.bin", L"planted.bin"}, {L"second.bin", L"second.bin"}};
    const std::wstring archive = Hostile(L"links.tar");
    Tried(4);  // two symbolic links, a hard link, a member stored through a link
    std::vector<fileInfoW> records;
    ASSERT_EQ(ListWide(archive, records), kSuccess);
    ASSERT_EQ(records.size(), std::size(cases)) << "links are listed with size 0";
    for (uint32_t position = 0; position < records.size(); ++position) {
        SCOPED_TRACE(Utf8(cases[position].bareName));
        EXPECT_EQ(FieldText(records[position].filename), cases[position].bareName);
        const std::string content = HostileContent(cases[position].content);
        EXPECT_EQ(records[position].filesize, content.size());
        ExpectDelivered(archive, position, content);
    }
}

// The sparse member's size (3 GiB) is above every limit, even the largest
// setting; the members around it keep their places and bytes.
TEST_F(HostileInput, SparseEntryOfThreeGiBIsLeftOutBetweenOrdinaryEntries) {
    const std::wstring archive = Hostile(L"sparse.tar");
    for (uint32_t megabytes : {64u, 2047u}) {
        SCOPED_TRACE("maxMB=" + std::to_string(megabytes));
        Tried();
        UseSizeLimit(megabytes);
        std::vector<fileInfoW> records;
        ASSERT_EQ(ListWide(archive, records), kSuccess);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(FieldText(records[0].filename), L"before.bin");
        EXPECT_EQ(records[0].filesize, 1111u);
        EXPECT_EQ(FieldText(records[1].filename), L"after.bin");
        EXPECT_EQ(records[1].filesize, 2222u);
    }
    ExpectDelivered(archive, 0, HostileContent(L"before.bin"));
    ExpectDelivered(archive, 1, HostileContent(L"after.bin"));
}

// 100,000 entries: every one listed, found by name, and the last delivered.
TEST_F(HostileInput, HundredThousandEntriesAreListedFoundAndDelivered) {
    constexpr uint32_t kEntries = 100000;
    const std::wstring archive = Hostile(L"many.tar.gz");
    Tried();
    std::vector<fileInfoW> records;
    ASSERT_EQ(ListWide(archive, records), kSuccess);
    ASSERT_EQ(records.size(), kEntries);
    for (uint32_t position : {0u, 1u, 54321u, kEntries - 1}) {
        wchar_t name[16];
        ::wsprintfW(name, L"%06u.bin", position);
        SCOPED_TRACE(Utf8(name));
        EXPECT_EQ(records[position].position, position);
        EXPECT_EQ(FieldText(records[position].filename), name);
        EXPECT_EQ(records[position].filesize, 15u);
    }
    fileInfoW found{};
    ASSERT_EQ(plugin_->GetFileInfoW(archive.c_str(), 0, L"099999.bin", kFileInput, &found), kSuccess);
    EXPECT_EQ(found.position, kEntries - 1);
    std::string bytes;
    ASSERT_EQ(ExtractWide(archive, kEntries - 1, bytes), kSuccess);
    EXPECT_EQ(bytes, "many/099999.bin");
}

// Encrypted and damaged archives, packed by 7-Zip, Info-ZIP and bsdtar: the
// plug-in lists what bsdtar lists, delivers what bsdtar can extract, and
// answers every other entry with a code, without waiting for a password.
class BrokenArchive : public HostileInput, public ::testing::WithParamInterface<const wchar_t*> {};

INSTANTIATE_TEST_SUITE_P(PackedBroken, BrokenArchive,
                         ::testing::Values(L"locked.7z", L"locked-headers.7z", L"locked.zip", L"locked-aes.zip",
                                           L"cut-header.tar", L"bad-checksum.tar", L"bad-directory.zip"),
                         [](const auto& info) {
                             std::string label;
                             for (char c : Utf8(info.param)) label += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return label;
                         });

TEST_P(BrokenArchive, ListsWhatTheToolListsAndDeliversOnlyWhatItCanExtract) {
    struct Row {
        std::wstring name;
        uint32_t size;
        std::wstring content;  // empty: bsdtar cannot extract it
    };
    std::vector<Row> expected;
    for (const std::string& line : Split(ReadFileBytes(Hostile(L"expected.tsv")), '\n')) {
        const std::vector<std::string> fields = Split(line, '\t');
        if (fields.size() != 4 || FromUtf8(fields[0]) != GetParam()) continue;
        expected.push_back({FromUtf8(fields[1]), static_cast<uint32_t>(std::stoul(fields[2])),
                            fields[3] == "-" ? std::wstring() : FromUtf8(fields[3])});
    }
    const std::wstring archive = Hostile(GetParam());
    Tried();
    std::vector<fileInfoW> records;
    const int listed = ListWide(archive, records);
    if (expected.empty()) {
        // The tool fails without listing anything: an error, never an empty archive.
        EXPECT_EQ(listed, kReadError);
        EXPECT_TRUE(records.empty());
        std::string bytes;
        EXPECT_EQ(ExtractWide(archive, 0, bytes), kReadError);
        return;
    }
    ASSERT_EQ(listed, kSuccess);
    ASSERT_EQ(records.size(), expected.size());
    for (uint32_t position = 0; position < records.size(); ++position) {
        const Row& row = expected[position];
        SCOPED_TRACE(Utf8(row.name));
        EXPECT_EQ(FieldText(records[position].filename), row.name);
        EXPECT_EQ(records[position].filesize, row.size);
        if (row.content.empty()) {
            ExpectRefused(archive, position);
        } else {
            std::wstring content = row.content;
            std::replace(content.begin(), content.end(), L'/', L'\\');
            ExpectDelivered(archive, position, ReadFileBytes(Hostile(content)));
        }
    }
}

// Zips whose entry is encrypted, by Info-ZIP (ZipCrypto) and by 7-Zip (AES):
// the tool, started with no console and nothing on its standard input, fails
// the entry at once instead of waiting for a passphrase. Meanwhile another
// thread of the same host (a viewer's preview thread) asks for an entry of a
// good archive again and again: the tool-run lock, shared by every thread and
// process of the user, is never held by a run waiting for a password, so
// each of its calls gets its bytes.
TEST_F(HostileInput, EncryptedZipEntriesFailAtOnceAndBlockNoOtherCall) {
    const std::wstring good = RealArchive(L"sample.zip");
    const std::vector<ArchiveMember> admitted = AdmittedMembers(L"sample.zip", kDefaultLimit);
    uint32_t goodPosition = 0;
    while (goodPosition < admitted.size() && admitted[goodPosition].name != L"one.bin") ++goodPosition;
    ASSERT_LT(goodPosition, admitted.size()) << "sample.zip holds one.bin";
    const std::string goodContent = ContentOf(admitted[goodPosition]);

    constexpr int kTries = 3;
    int goodDelivered = 0;
    std::thread other([&] {
        for (int i = 0; i < 2 * kTries; ++i) {
            std::string bytes;
            if (ExtractWide(good, goodPosition, bytes) == kSuccess && bytes == goodContent) ++goodDelivered;
        }
    });
    for (const wchar_t* name : {L"locked.zip", L"locked-aes.zip"}) {
        SCOPED_TRACE(Utf8(name));
        Tried();
        const std::wstring archive = Hostile(name);
        // No assertion may leave this loop while the other thread runs.
        std::vector<fileInfoW> records;
        EXPECT_EQ(ListWide(archive, records), kSuccess);
        EXPECT_EQ(records.size(), 1u);
        if (records.size() == 1) EXPECT_EQ(FieldText(records[0].filename), L"locked.bin");
        for (int i = 0; i < kTries; ++i) {
            std::string bytes;
            const int result = ExtractWide(archive, 0, bytes);
            EXPECT_TRUE(IsFailureCode(result)) << "answered " << result;
            EXPECT_TRUE(bytes.empty());
        }
    }
    other.join();
    EXPECT_EQ(goodDelivered, 2 * kTries);
}

// Text files the tool takes for mtree file lists, naming local files plainly
// and through "contents=": whatever is listed, no byte of a local file ever
// comes back, also when the host's environment asks the tool to read the
// file system for such lists.
class FileListNamingLocalFiles : public HostileInput, public ::testing::WithParamInterface<const wchar_t*> {};

INSTANTIATE_TEST_SUITE_P(Lists, FileListNamingLocalFiles, ::testing::Values(L"list.txt", L"contents.txt"),
                         [](const auto& info) { return Utf8(info.param).substr(0, Utf8(info.param).find('.')); });

TEST_P(FileListNamingLocalFiles, NeverDeliversAByteOfALocalFile) {
    const std::wstring archive = Hostile(GetParam());
    for (bool askForFileSystem : {false, true}) {
        SCOPED_TRACE(askForFileSystem ? "TAR_READER_OPTIONS=mtree:checkfs" : "no reader options");
        Tried();
        std::optional<ScopedEnvironmentVariable> options;
        if (askForFileSystem) options.emplace(L"TAR_READER_OPTIONS", L"mtree:checkfs");
        std::vector<fileInfoW> records;
        // The tool lists the file list's entries; only one with a size of its
        // own ("size=34") is a file the listing admits.
        ASSERT_EQ(ListWide(archive, records), kSuccess);
        ASSERT_EQ(records.size(), GetParam() == std::wstring(L"contents.txt") ? 1u : 0u);
        for (uint32_t position = 0; position <= records.size(); ++position) {
            // The listed entry has a size but no bytes of its own: the tool
            // gives it as that many zero bytes, never the file its
            // "contents=" names. A position past the listing names nothing
            // stored.
            const bool listed = position < records.size();
            const int answer = listed ? kSuccess : kUnsupportedFormat;
            std::string bytes;
            EXPECT_EQ(ExtractWide(archive, position, bytes), answer) << "position " << position;
            EXPECT_TRUE(bytes == (listed ? std::string(34, '\0') : std::string())) << "position " << position;
            EXPECT_FALSE(HoldsSecret(bytes)) << "position " << position << " delivered a local file";
            const std::wstring folder =
                FreshOutputFolder(std::wstring(askForFileSystem ? L"fs" : L"plain") + std::to_wstring(position));
            EXPECT_EQ(ExtractIntoFolder(archive, position, folder), answer) << "position " << position;
            for (const std::wstring& written : FilesBelow(folder)) {
                EXPECT_FALSE(HoldsSecret(ReadFileBytes(folder + L"\\" + written)))
                    << "file output of position " << position << " holds a local file";
            }
        }
    }
}

}  // namespace
}  // namespace quarn::e2e
