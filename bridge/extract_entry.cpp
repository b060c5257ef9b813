#include "bridge/extract_entry.h"

#include <optional>
#include <string>
#include <vector>

#include "bridge/archive_identity.h"
#include "bridge/build_listing.h"
#include "bridge/capture_file.h"
#include "bridge/command_lines.h"
#include "bridge/entry_names.h"
#include "bridge/listing_captures.h"
#include "bridge/member_match.h"
#include "bridge/private_folder.h"
#include "bridge/tool_arguments.h"
#include "bridge/tool_run.h"
#include "bridge/work_directory.h"
#include "plugin/folder_field.h"
#include "plugin/local_memory.h"
#include "plugin/system_calls.h"
#include "plugin/text_conversion.h"

namespace quarn {
namespace {

// The entry found at the record's position is the one the record describes:
// same name (as the record holds it, cut to its field), same size, and the
// same folder part when the record holds one (it was listed with the "path"
// setting). An archive changed or replaced since it was listed puts another
// entry there, whose bytes must not go out as the recorded one's.
bool IsTheRecordedEntry(std::wstring_view nameLine, int32_t size, const fileInfoW& record) {
    std::wstring_view bareName = BareNameOf(nameLine);
    wchar_t recorded[kRecordTextUnits];
    CopyWideBounded(bareName.data(), bareName.size(), recorded, kRecordTextUnits);
    if (record.path[0] != L'\0') {
        wchar_t folder[kRecordTextUnits] = {};
        FillFolderField(FolderPartOf(nameLine), folder);
        if (std::wstring_view(folder) != std::wstring_view(record.path)) return false;
    }
    return size > 0 && static_cast<ULONG_PTR>(size) == record.filesize &&
           std::wstring_view(recorded) == std::wstring_view(record.filename);
}

// The file the run wrote for the entry: with only the entry extracted, the
// one regular file there; with other members beside it, the one regular
// file of the entry's size. Empty when there is not exactly one.
std::wstring DeliveredFile(const wchar_t* folder, uint64_t size, bool onlyTheEntry) {
    std::vector<FoundFile> files;
    if (!RegularFilesBelow(folder, files)) return {};
    if (onlyTheEntry) return files.size() == 1 && files[0].size == size ? files[0].path : std::wstring();
    const FoundFile* found = nullptr;
    for (const FoundFile& file : files) {
        if (file.size != size) continue;
        if (found != nullptr) return {};
        found = &file;
    }
    return found != nullptr ? found->path : std::wstring();
}

// Reads the delivered file into a new block of exactly `size` bytes. The
// file is opened as itself, never through a link, and must still be a
// regular file of that size.
ResultCode ReadDeliveredFile(const std::wstring& path, DWORD size, UniqueLocal& block) {
    UniqueFile file(System().createFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return ReadError;
    // Attributes and size alone: the whole file information also looks up
    // the volume, which costs more than the rest of the read.
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard) ||
        (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) || standard.Directory ||
        standard.EndOfFile.QuadPart != static_cast<LONGLONG>(size)) {
        return ReadError;
    }
    block.reset(AllocateLocal(LMEM_FIXED, size));
    if (!block) return OutOfMemory;
    for (DWORD done = 0; done < size;) {
        DWORD read = 0;
        char* into = static_cast<char*>(block.get()) + done;
        if (!System().readFile(file.get(), into, size - done, &read, nullptr) || read == 0) {
            block.reset();  // a short file is never delivered as if whole
            return ReadError;
        }
        done += read;
    }
    return Success;
}

// Extracts what `pattern` reaches from the archive `run` prepared into the
// private folder and reads the entry's file from it. When the run writes the
// entry alone under the name the listing printed, its file is known by its
// path: the folder is taken as the last extraction left it, and kept for the
// next one. Otherwise the run goes into an empty folder, which is walked for
// the entry's file and then removed.
ResultCode ExtractWithPattern(const ListingRun& run, std::wstring_view nameLine,
                              const std::wstring& pattern, MemberReach reach, DWORD size, UniqueLocal& block) {
    const WorkPaths& paths = run.paths();
    const std::wstring entryFile = RelativePathFromNameLine(nameLine);
    const bool onlyTheEntry = reach == MemberReach::FirstMatch;
    const bool knownPath = onlyTheEntry && IsPlainNameLine(nameLine);
    std::optional<PrivateFolder> folder;
    if (knownPath) {
        folder.emplace(paths.workDirectory, entryFile);
    } else {
        folder.emplace(paths.workDirectory);
    }
    if (!folder->made()) return ReadError;
    // An entry whose path below the folder would not fit 259 units is
    // refused before the run, as before the folder existed: such a path is
    // beyond what the plug-in hands on.
    wchar_t target[kPathUnits];
    if (!JoinPath(folder->path(), entryFile.c_str(), target)) return ReadError;
    DWORD exitCode = 0;
    {
        // Nothing reads this output: the run goes on without it when the
        // capture cannot be created.
        UniqueFile output = CreateCaptureFile(paths.nameCapture);
        // The private folder, like every path, in the form the tool
        // receives exactly; the pattern is checked with the whole line.
        const ToolCommandPaths& command = run.toolCommand();
        const std::optional<std::wstring> into = ToolFormOfPath(folder->path(), CP_ACP);
        if (!into || RunTool(command.tool, ExtractCommand(command.tool, command.archive, *into, pattern, onlyTheEntry),
                             output ? output.get() : nullptr, nullptr, &exitCode) != ToolRun::Ended) {
            return ReadError;
        }
    }
    // An entry whose data is cut short (a truncated or damaged archive) is
    // still written at its full size, padded with zeros; only the tool's exit
    // code tells. Such a file is never delivered as the entry.
    if (exitCode != 0) return ReadError;
    if (knownPath) {
        const ResultCode read = ReadDeliveredFile(target, size, block);
        if (read == Success) folder->Settle(target);
        return read;
    }
    const std::wstring delivered = DeliveredFile(folder->path(), size, onlyTheEntry);
    if (delivered.empty()) return ReadError;
    return ReadDeliveredFile(delivered, size, block);
}

}  // namespace

ResultCode ExtractEntry(const wchar_t* archivePath, HLOCAL* destination, const fileInfoW& record,
                        const ListingSource* source) {
    if (destination == nullptr || archivePath == nullptr) return ReadError;
    ListingRun run;
    if (!run.ReadSettings() || run.EnterWorkFolder() != Success || !run.PrepareToolCommand(archivePath)) {
        return ReadError;
    }
    ArchiveIdentity state;
    const bool cached = source != nullptr && record.position < source->count() &&
                        ReadArchiveState(archivePath, state) &&
                        source->DescribesState(run.toolPath(), run.sizeLimit(), state);
    ListingSource fresh(run.toolPath(), run.sizeLimit(), ArchiveIdentity{});
    if (!cached) {
        ResultCode started = run.Start(archivePath);
        if (started != Success) return started;
        CollectNameLines(run.captures(), run.sizeLimit(), fresh);
        if (run.captures().ReadFailed()) return ReadError;
        if (record.position >= fresh.count()) return NotImplemented;
        run.captures().CloseReaders();
        source = &fresh;
    }
    const uint32_t target = source->LineOf(static_cast<uint32_t>(record.position));
    std::wstring nameLine;
    source->DecodeNameLine(target, nameLine);
    const int32_t size = source->SizeAt(target);
    if (!cached && !IsTheRecordedEntry(nameLine, size, record)) return ReadError;
    if (size <= 0 || static_cast<ULONG_PTR>(size) != record.filesize) return ReadError;
    if (!IsContainedNameLine(nameLine) || !IsLiteralNameLine(nameLine)) return ReadError;

    // The tool extracts every member the pattern matches; which ones those
    // can be follows from the whole listing, every name line compared.
    const std::wstring pattern = MemberPatternFromNameLine(nameLine);
    PatternReach tally(pattern, target, size);
    std::wstring printed;
    for (uint32_t line = 0; line < source->lineCount(); ++line) {
        source->DecodeNameLine(line, printed);
        tally.Add(line, printed, source->SizeAt(line));
    }
    const MemberReach reach = tally.Result();
    if (reach == MemberReach::Ambiguous) return ReadError;
    UniqueLocal block;
    ResultCode result = ExtractWithPattern(run, nameLine, pattern, reach, static_cast<DWORD>(size), block);
    if (result == Success) *destination = block.release();
    return result;
}

}  // namespace quarn
