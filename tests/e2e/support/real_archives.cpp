/*
 * Parses the manifest of the real archives once and hands it to tests, whole, by archive or as
 * what a listing admits under a size limit. RealArchiveMembers keeps the parse in a function-local
 * static, so the manifest is read at first use only and the other queries filter that copy. The
 * remaining helpers derive a name in the ANSI and OEM code pages as the tool prints it and the
 * plug-in reads it back, a member's bytes, its bare name and a file's last-write time in Unix
 * seconds.
 */
#include "tests/e2e/support/real_archives.h"

#include "plugin/code_pages.h"
#include "plugin/unique_handles.h"
#include "tests/support/built_files.h"
#include "tests/support/split.h"
#include "tests/support/temp_folder.h"

namespace quarn::e2e {
namespace {

using test::FromUtf8;
using test::ReadFileBytes;
using test::Split;
using test::WindowsPathOfBuiltFile;

// "archive order kind size content name", tab-separated, UTF-8.
std::vector<ArchiveMember> ReadManifest() {
    std::vector<ArchiveMember> members;
    // A line without exactly six fields, such as the empty one after a final "\n", yields no
    // member.
    for (const std::string& line : Split(ReadFileBytes(RealArchive(L"manifest.tsv")), '\n')) {
        const std::vector<std::string> fields = Split(line, '\t');
        if (fields.size() != 6) continue;
        ArchiveMember member;
        member.archive = FromUtf8(fields[0]);
        // std::stoul throws on a non-numeric order or size, out of the first RealArchiveMembers
        // call.
        member.order = static_cast<uint32_t>(std::stoul(fields[1]));
        // Any other kind word, "file" among them, becomes File.
        member.kind = fields[2] == "folder"       ? MemberKind::Folder
                      : fields[2] == "link"       ? MemberKind::Link
                      : fields[2] == "unreadable" ? MemberKind::Unreadable
                                                  : MemberKind::File;
        member.isFolder = member.kind == MemberKind::Folder;
        member.size = static_cast<uint32_t>(std::stoul(fields[3]));
        // "-" marks a member with nothing to compare, leaving content empty.
        if (fields[4] != "-") member.content = FromUtf8(fields[4]);
        member.name = FromUtf8(fields[5]);
        members.push_back(member);
    }
    return members;
}

}  // namespace

std::wstring RealArchiveFolder() { return WindowsPathOfBuiltFile(QUARN_REAL_ARCHIVES); }
std::wstring RealArchive(const std::wstring& name) { return RealArchiveFolder() + L"\\" + name; }

std::wstring WindowsTarFolder() {
    const std::wstring tool = WindowsPathOfBuiltFile(QUARN_WINDOWS_TAR);
    // Everything before the last backslash: C:\b\tar.exe gives C:\b.
    return tool.substr(0, tool.find_last_of(L'\\'));
}

const std::vector<ArchiveMember>& RealArchiveMembers() {
    // Built once on the first call; concurrent first calls wait for that one.
    static const std::vector<ArchiveMember> members = ReadManifest();
    return members;
}

std::vector<ArchiveMember> MembersOf(const std::wstring& archive) {
    std::vector<ArchiveMember> members;
    for (const ArchiveMember& member : RealArchiveMembers()) {
        if (member.archive == archive) members.push_back(member);
    }
    return members;
}

std::vector<ArchiveMember> AdmittedMembers(const std::wstring& archive, uint32_t sizeLimit) {
    std::vector<ArchiveMember> admitted;
    for (const ArchiveMember& member : RealArchiveMembers()) {
        const bool isFile = member.kind == MemberKind::File || member.kind == MemberKind::Unreadable;
        // With sizeLimit 100, empty files, folders, links and files of 101 bytes drop out; files
        // and unreadable members of 1 to 100 bytes stay, in manifest order.
        if (member.archive == archive && isFile && member.size >= 1 && member.size <= sizeLimit) {
            admitted.push_back(member);
        }
    }
    return admitted;
}

std::string ContentOf(const ArchiveMember& member) {
    std::wstring path = member.content;
    // The manifest's "/" separators become "\" before joining under the archive folder.
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    return ReadFileBytes(RealArchive(path));
}

// With no "/", npos + 1 wraps to 0 and the whole name returns; a folder name "a/b/" gives "".
std::wstring BareName(const std::wstring& name) { return name.substr(name.find_last_of(L'/') + 1); }

// Differs from AnsiAsTheToolPrintsIt only in WC_NO_BEST_FIT_CHARS.
std::string AnsiFromWide(const std::wstring& text) { return CodePageFromWide(text, CP_ACP, WC_NO_BEST_FIT_CHARS); }

bool FitsAnsiCodePage(const std::wstring& text) {
    std::string exact;
    // Only the result counts; the converted bytes are dropped.
    return ExactCodePageFromWide(text, ::GetACP(), exact);
}

std::wstring ToolName(const ArchiveMember& member) {
    const bool infoZip = member.archive == L"sample.zip" || member.archive == L"cut.zip";
    if (!infoZip) return member.name;
    // Each UTF-8 byte of the name is taken as one OEM character, so "é" (C3 A9) becomes two
    // characters.
    return WideFromCodePage(test::Utf8(member.name), ::GetOEMCP());
}

bool AskableByName(const ArchiveMember& member) { return FitsAnsiCodePage(ToolName(member)); }

std::string AnsiAsTheToolPrintsIt(const std::wstring& text) { return CodePageFromWide(text, CP_ACP); }

std::wstring AsAnsiCodePageShowsIt(const std::wstring& text) {
    // A round trip through the default conversion: a character without an ANSI form comes back as
    // its look-alike or "?".
    return WideFromCodePage(AnsiAsTheToolPrintsIt(text), CP_ACP);
}

int64_t LastWriteUnixTime(const std::wstring& path) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, so a folder's path gives -1.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    FILETIME lastWrite;
    if (!file || !::GetFileTime(file.get(), nullptr, nullptr, &lastWrite)) return -1;
    const uint64_t ticks = (static_cast<uint64_t>(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime;
    // Ticks are cut to whole seconds, then the 1601-to-1970 offset is removed: 133444736000000000
    // ticks give 13344473600 - 11644473600 = 1700000000.
    return static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

}  // namespace quarn::e2e
