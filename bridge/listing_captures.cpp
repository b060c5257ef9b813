/*
 * Runs the archive tool's name listing and verbose listing into capture files in the work folder
 * and reads them back in step, one name line with one verbose line. The verbose text can instead
 * come from kept bytes held in memory (`usesKept_`). ListingRun needs its calls in this order:
 * ReadSettings, EnterWorkFolder, PrepareToolCommand, then Start. The work folder's lock is held
 * before the captures exist, and the captures are deleted when the object goes.
 */
#include "bridge/listing_captures.h"

#include <algorithm>

#include "bridge/command_lines.h"
#include "bridge/settings.h"
#include "bridge/tool_run.h"
#include "bridge/work_directory.h"

namespace quarn {
namespace {

size_t LineFeeds(std::string_view bytes) { return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')); }

// Lines given their line feeds and the last byte: a last line without a line
// feed counts too.
size_t LineCount(size_t lineFeeds, char lastByte) { return lineFeeds + (lastByte != '\n' ? 1 : 0); }

}  // namespace

// The readers are closed before the captures are deleted, so no handle of this object still holds
// them open.
ListingCaptures::~ListingCaptures() {
    CloseReaders();
    DeleteWorkFile(paths_.nameCapture);
    DeleteWorkFile(paths_.verboseCapture);
    DeleteWorkFile(paths_.errorCapture);
}

ToolRun ListingCaptures::RunVerbose(const wchar_t* toolPath, const wchar_t* archivePath, bool keepErrors,
                                    const std::function<void(RunningTool&)>& meanwhile) {
    UniqueFile output = CreateCaptureFile(paths_.verboseCapture);
    if (!output) return ToolRun::NotStarted;
    UniqueFile errors;
    // The error capture is made only when it is asked for. If it cannot be made, the tool is never
    // started.
    if (keepErrors) {
        errors = CreateCaptureFile(paths_.errorCapture);
        if (!errors) return ToolRun::NotStarted;
    }
    return RunTool(toolPath, VerboseListCommand(toolPath, archivePath), output.get(),
                   keepErrors ? errors.get() : nullptr, nullptr, meanwhile);
}

ToolRun ListingCaptures::RunNames(const wchar_t* toolPath, const wchar_t* archivePath,
                                  const std::function<void(RunningTool&)>& meanwhile) {
    UniqueFile output = CreateCaptureFile(paths_.nameCapture);
    if (!output) return ToolRun::NotStarted;
    // Only the name run records its exit code. Open reads that code later to decide readNothing_.
    return RunTool(toolPath, NameListCommand(toolPath, archivePath), output.get(), nullptr, &nameExitCode_,
                   meanwhile);
}

bool ListingCaptures::CountVerboseLines(size_t& lines) const {
    if (usesKept_) {
        // Empty kept bytes count as ending in a line feed, which gives 0 lines. For "a\nb" there
        // is one feed plus the unterminated last line, so 2.
        lines = LineCount(LineFeeds(keptVerbose_), keptVerbose_.empty() ? '\n' : keptVerbose_.back());
        return true;
    }
    UniqueFile file(::CreateFileW(paths_.verboseCapture, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;
    size_t lineFeeds = 0;
    // Starting with '\n' makes an empty capture count 0 lines rather than 1.
    char last = '\n';
    char chunk[16 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr)) return false;
        if (read == 0) break;
        lineFeeds += LineFeeds(std::string_view(chunk, read));
        last = chunk[read - 1];
    }
    lines = LineCount(lineFeeds, last);
    return true;
}

bool ListingCaptures::OpenVerbose() {
    if (usesKept_) {
        verbose_.OpenBytes(keptVerbose_);
        return true;
    }
    return verbose_.Open(paths_.verboseCapture);
}

bool ListingCaptures::OpenWhileNamesRun() {
    namesRead_ = 0;
    return names_.OpenWhileWritten(paths_.nameCapture) && OpenVerbose();
}

bool ListingCaptures::Open() {
    namesRead_ = 0;
    if (!names_.Open(paths_.nameCapture) || !OpenVerbose()) return false;
    std::wstring firstName;
    // readNothing_ is true only when the name run exited with a nonzero code and printed no line
    // at all. A failed run that still printed names is read. The rewind then puts the first line
    // back for ReadLinePair.
    readNothing_ = nameExitCode_ != 0 && !names_.ReadLine(firstName);
    return names_.Rewind();
}

bool ListingCaptures::ReadLinePair(std::wstring& nameLine, std::wstring& verboseLine) {
    if (!names_.ReadLine(nameLine)) return false;
    ++namesRead_;
    // A missing verbose line leaves `verboseLine` empty, but the name line is still returned and
    // counted in namesRead_.
    if (!verbose_.ReadLine(verboseLine)) verboseLine.clear();
    return true;
}

bool ListingCaptures::ReadFailed() const { return names_.failed() || verbose_.failed(); }

bool ListingCaptures::Rewind() { return names_.Rewind() && verbose_.Rewind(); }

void ListingCaptures::CloseReaders() {
    names_.Close();
    verbose_.Close();
}

bool ListingRun::ReadSettings() {
    if (!ReadToolPath(toolPath_)) return false;
    sizeLimit_ = ReadSizeLimit();
    return true;
}

ResultCode ListingRun::EnterWorkFolder() {
    // A failure to prepare the paths is reported as UnsupportedFormat, and a lock that is not held
    // as ReadError. The captures are made only once the lock is held.
    if (!PrepareWorkPaths(paths_)) return UnsupportedFormat;
    lock_.emplace(paths_.workDirectory);
    if (!lock_->held()) return ReadError;  // never run unguarded
    captures_.emplace(paths_);
    return Success;
}

bool ListingRun::PrepareToolCommand(const wchar_t* archivePath) {
    toolCommand_ = {toolPath_, archivePath, paths_.workDirectory};
    if (MakeToolCommandPathsExact(toolCommand_)) return true;
    // On failure the command is cleared, so no partly exact paths remain for a later run.
    toolCommand_ = {};
    return false;
}

ResultCode ListingRun::Start(const wchar_t* archivePath) {
    if (archivePath == nullptr) return ReadError;
    // A run that has not yet entered the work folder reads the settings and enters it here.
    if (!captures_ && (!ReadSettings() || EnterWorkFolder() != Success)) return ReadError;
    if (!PrepareToolCommand(archivePath)) return ReadError;
    ListingCaptures& captures = *captures_;
    const ToolCommandPaths& command = toolCommand_;
    // The name listing runs first and the verbose listing runs only if it ended, without an error
    // capture. The captures are then opened, and a listing that read nothing is a ReadError.
    return captures.RunNames(command.tool.c_str(), command.archive.c_str()) == ToolRun::Ended &&
                   captures.RunVerbose(command.tool.c_str(), command.archive.c_str(), false) == ToolRun::Ended &&
                   captures.Open() && !captures.readNothing()
               ? Success
               : ReadError;
}

}  // namespace quarn
