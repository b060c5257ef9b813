// The real archives tests/e2e/fixtures/make_archives.sh packs at build time,
// what its manifest says each holds, and the tool that reads them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::e2e {

// Last-write time the script gives every archive and non-archive file:
// 2021-06-15 10:20:30 UTC, a time none of the members has.
constexpr int64_t kRealArchiveTime = 1623752430;

// The folder holding the archives, the manifest and the members' bytes.
std::wstring RealArchiveFolder();
std::wstring RealArchive(const std::wstring& name);
// The folder of the built tar.exe, for the "dir" setting.
std::wstring WindowsTarFolder();

// What a member is to bsdtar.
enum class MemberKind {
    File,
    Folder,
    Link,        // symbolic or hard; listed with size 0
    Unreadable,  // a file bsdtar lists but cannot extract (password, CRC)
};

// One member as bsdtar lists it.
struct ArchiveMember {
    std::wstring archive;    // "sample.7z"
    uint32_t order = 0;      // its line in the tool's listing, from 0
    MemberKind kind = MemberKind::File;
    bool isFolder = false;
    uint32_t size = 0;       // 0 for a folder or a link
    std::wstring content;    // its bytes, relative to the folder; empty when it has none to compare
    std::wstring name;       // the listed name, folders ending in "/"
};

// Every member of every archive, in each archive's listing order; empty when
// the manifest cannot be read.
const std::vector<ArchiveMember>& RealArchiveMembers();
// Every member of `archive`, in its listing order.
std::vector<ArchiveMember> MembersOf(const std::wstring& archive);

// The members of `archive` a listing admits under `sizeLimit` bytes (files,
// readable or not, of 1 to `sizeLimit` bytes), in the tool's order.
std::vector<ArchiveMember> AdmittedMembers(const std::wstring& archive, uint32_t sizeLimit);

// The bytes the member holds.
std::string ContentOf(const ArchiveMember& member);

// The name after its last "/".
std::wstring BareName(const std::wstring& name);

// True when the ANSI code page holds every character of `text`: the tool
// prints the others as "?", and such a name can be neither shown nor asked
// for as it is.
bool FitsAnsiCodePage(const std::wstring& text);
// `text` as the tool prints it in the ANSI code page and the plug-in reads it
// back: unchanged when it fits; otherwise each missing character as the
// Windows C runtime writes it, its best-fit look-alike ("s" for a Greek
// sigma) where the code page has one and "?" where it has none.
std::wstring AsAnsiCodePageShowsIt(const std::wstring& text);
// The bytes of the same, as the narrow records hold them.
std::string AnsiAsTheToolPrintsIt(const std::wstring& text);
// The member's name as the tool prints it, before the ANSI code page: the
// name itself, except in the zips Info-ZIP packs. Info-ZIP marks no name as
// UTF-8, and a Windows reader (libarchive for Windows among them) takes such
// a zip's names in the OEM code page: each byte of the UTF-8 name is read as
// a character of it.
std::wstring ToolName(const ArchiveMember& member);
// Whether the plug-in can ask the tool for the member by its printed name:
// the ANSI code page holds every character of ToolName.
bool AskableByName(const ArchiveMember& member);
// `text` in the ANSI code page ("?" where a character is missing).
std::string AnsiFromWide(const std::wstring& text);

// Unix seconds of a file's last write; -1 when it cannot be read.
int64_t LastWriteUnixTime(const std::wstring& path);

}  // namespace quarn::e2e
