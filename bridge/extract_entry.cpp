#include "bridge/extract_entry.h"

#include <string>

#include "bridge/archive_identity.h"
#include "bridge/capture_file.h"
#include "bridge/command_lines.h"
#include "bridge/entry_names.h"
#include "bridge/listing_captures.h"
#include "bridge/tool_arguments.h"
#include "bridge/tool_run.h"
#include "bridge/work_directory.h"
#include "plugin/local_memory.h"
#include "plugin/system_calls.h"
#include "plugin/text_conversion.h"

namespace quarn {
namespace {

// The name line and size of the admitted entry at `position`, numbered
// exactly as the listing numbers them.
bool FindNameLine(LinePairSource& lines, int32_t sizeLimit, ULONG_PTR position, std::wstring& nameLine,
                  int32_t& size) {
    std::wstring verboseLine;
    ULONG_PTR count = 0;
    while (lines.ReadLinePair(nameLine, verboseLine)) {
        size = EntrySizeFromVerboseLine(verboseLine, nameLine);
        if (!IsAdmittedSize(size, sizeLimit)) continue;
        if (count == position) return true;
        ++count;
    }
    return false;
}

// The entry found at the record's position is the one the record describes:
// same name (as the record holds it, cut to its field) and same size. An
// archive changed or replaced since it was listed puts another entry there,
// whose bytes must not go out as the recorded one's.
bool IsTheRecordedEntry(const std::wstring& nameLine, int32_t size, const fileInfoW& record) {
    std::wstring_view bareName = BareNameOf(nameLine);
    wchar_t recorded[kRecordTextUnits];
    CopyWideBounded(bareName.data(), bareName.size(), recorded, kRecordTextUnits);
    return static_cast<ULONG_PTR>(size) == record.filesize &&
           std::wstring_view(recorded) == std::wstring_view(record.filename);
}

bool SamePath(const wchar_t* a, const wchar_t* b) { return ::lstrcmpiW(a, b) == 0; }

// Reads the whole extracted file into a new block; the file is deleted
// whatever happens.
ResultCode ReadExtractedFile(const wchar_t* targetPath, UniqueLocal& block) {
    UniqueFile file(System().createFile(targetPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        DeleteWorkFile(targetPath);  // if it is there, the next extraction would refuse it
        return ReadError;
    }
    ResultCode result = ReadError;
    LARGE_INTEGER size;
    if (::GetFileSizeEx(file.get(), &size)) {
        if (size.QuadPart > INT32_MAX) {
            result = OutOfMemory;
        } else {
            const DWORD bytes = static_cast<DWORD>(size.QuadPart);
            block.reset(AllocateLocal(LMEM_FIXED, bytes));
            result = block ? Success : OutOfMemory;
            for (DWORD done = 0; result == Success && done < bytes;) {
                DWORD read = 0;
                char* into = static_cast<char*>(block.get()) + done;
                if (!System().readFile(file.get(), into, bytes - done, &read, nullptr) || read == 0) {
                    result = ReadError;  // a short file is never delivered as if whole
                }
                done += read;
            }
            if (result != Success) block.reset();
        }
    }
    file.reset();
    DeleteWorkFile(targetPath);
    return result;
}

}  // namespace

ResultCode ExtractEntry(const wchar_t* archivePath, HLOCAL* destination, const fileInfoW& record,
                        const ListingSource* source) {
    if (destination == nullptr || archivePath == nullptr) return ReadError;
    ListingRun run;
    if (!run.ReadSettings() || run.EnterWorkFolder() != Success || !run.PrepareToolCommand(archivePath)) {
        return ReadError;
    }
    std::wstring nameLine;
    ArchiveIdentity identity;
    if (source != nullptr && record.position < source->count() && ReadArchiveIdentity(archivePath, identity) &&
        source->Describes(run.toolPath(), run.sizeLimit(), identity)) {
        DecodeCaptureText(source->NameLineBytes(record.position), nameLine);
    } else {
        ResultCode started = run.Start(archivePath);
        if (started != Success) return started;
        int32_t size = 0;
        if (!FindNameLine(run.captures(), run.sizeLimit(), record.position, nameLine, size)) {
            return run.captures().ReadFailed() ? ReadError : NotImplemented;
        }
        run.captures().CloseReaders();
        if (!IsTheRecordedEntry(nameLine, size, record)) return ReadError;
    }

    const WorkPaths& paths = run.paths();
    wchar_t targetPath[kPathUnits];
    if (!IsContainedNameLine(nameLine) || !IsLiteralNameLine(nameLine) ||
        !JoinPath(paths.workDirectory, RelativePathFromNameLine(nameLine).c_str(), targetPath) ||
        SamePath(targetPath, paths.nameCapture) || SamePath(targetPath, paths.verboseCapture)) {
        return ReadError;
    }
    // The pattern comes from the tool's own listing, yet a name the listing
    // printed in another form must not reach the tool as a look-alike.
    if (!ReachesToolExactly(MemberPatternFromNameLine(nameLine))) return ReadError;
    // Whatever stands at the target would be taken for the extracted entry.
    if (::GetFileAttributesW(targetPath) != INVALID_FILE_ATTRIBUTES) {
        DeleteWorkFile(targetPath);
        return ReadError;
    }

    DWORD exitCode = 0;
    {
        // Nothing reads this output: the run goes on without it when the
        // capture cannot be created.
        UniqueFile output = CreateCaptureFile(paths.nameCapture);
        const ToolCommandPaths& command = run.toolCommand();
        if (RunTool(command.tool, ExtractCommand(command.tool, command.archive, command.workDirectory, nameLine),
                    output ? output.get() : nullptr, nullptr, &exitCode) != ToolRun::Ended) {
            DeleteWorkFile(targetPath);  // whatever a tool that was ended early wrote
            return ReadError;
        }
    }
    // An entry whose data is cut short (a truncated or damaged archive) is
    // still written at its full size, padded with zeros; only the tool's exit
    // code tells. Such a file is never delivered as the entry.
    if (exitCode != 0) {
        DeleteWorkFile(targetPath);
        return ReadError;
    }
    UniqueLocal block;
    ResultCode result = ReadExtractedFile(targetPath, block);
    if (result == Success) *destination = block.release();
    return result;
}

}  // namespace quarn
