/*
 * Reads the load set the build wrote as two tab-separated files and joins them. archives.tsv gives
 * each archive's name and whether it is supported. truth.tsv gives one entry per line, naming its
 * archive, position, size, content file and bare name. Entries are attached to the archive of the
 * same name and must arrive in position order with contents matching their sizes. The file also
 * supplies lookup by name regardless of case, a test for characters Windows forbids in file names,
 * and the folders of the built tool and of the set.
 */
#include "tests/stress/load_set.h"

#include <windows.h>

#include "tests/support/built_files.h"
#include "tests/support/split.h"
#include "tests/support/temp_folder.h"

namespace quarn::stress {

using test::FromUtf8;
using test::ReadFileBytes;
using test::Split;

std::vector<LoadArchive> ReadLoadSet(const std::wstring& folder, std::string& error) {
    std::vector<LoadArchive> archives;
    for (const std::string& line : Split(ReadFileBytes(folder + L"\\archives.tsv"), '\n')) {
        const std::vector<std::string> fields = Split(line, '\t');
        // Lines without exactly three fields are skipped, and so is the empty piece after a final
        // newline.
        if (fields.size() != 3) continue;
        LoadArchive archive;
        archive.name = FromUtf8(fields[0]);
        archive.path = folder + L"\\archives\\" + archive.name;
        archive.supported = fields[1] == "1";
        archives.push_back(archive);
    }
    for (const std::string& line : Split(ReadFileBytes(folder + L"\\truth.tsv"), '\n')) {
        const std::vector<std::string> fields = Split(line, '\t');
        if (fields.size() != 5) continue;
        TruthEntry entry;
        entry.position = static_cast<uint32_t>(std::stoul(fields[1]));
        entry.size = static_cast<uint32_t>(std::stoul(fields[2]));
        std::wstring content = FromUtf8(fields[3]);
        // Content paths in truth.tsv use forward slashes and are turned into backslashes before
        // being joined to the set folder.
        for (wchar_t& unit : content) unit = unit == L'/' ? L'\\' : unit;
        entry.content = ReadFileBytes(folder + L"\\" + content);
        entry.name = FromUtf8(fields[4]);
        const std::wstring archiveName = FromUtf8(fields[0]);
        for (LoadArchive& archive : archives) {
            if (archive.name != archiveName) continue;
            // Positions must run 0, 1, 2 within an archive: an entry at position 2 is taken only
            // when its archive already holds two entries. Any mismatch returns an empty set with
            // `error` saying why.
            if (entry.content.size() != entry.size || entry.position != archive.entries.size()) {
                error = "truth.tsv disagrees with itself at " + line;
                return {};
            }
            archive.entries.push_back(entry);
        }
    }
    // An archive that has no entries in truth.tsv is still returned; only a set with no archives
    // at all counts as unreadable.
    if (archives.empty()) error = "no load set in " + test::Utf8(folder) + "; the build makes it";
    return archives;
}

const TruthEntry* FirstNamed(const LoadArchive& archive, const std::wstring& name) {
    for (const TruthEntry& entry : archive.entries) {
        if (::lstrcmpiW(entry.name.c_str(), name.c_str()) == 0) return &entry;
    }
    return nullptr;
}

bool HasForbiddenFileNameCharacter(const std::wstring& name) {
    return name.find_first_of(L"<>:\"/\\|?*") != std::wstring::npos;
}

std::wstring WindowsTarFolder() {
    const std::wstring tool = test::WindowsPathOfBuiltFile(QUARN_WINDOWS_TAR);
    // Everything before the last backslash of the tool's path.
    return tool.substr(0, tool.find_last_of(L'\\'));
}

std::wstring LoadSetFolder() { return test::WindowsPathOfBuiltFile(QUARN_LOAD_SET); }

}  // namespace quarn::stress
