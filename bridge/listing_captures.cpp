#include "bridge/listing_captures.h"

#include "bridge/command_lines.h"
#include "bridge/settings.h"
#include "bridge/tool_run.h"

namespace quarn {

ListingCaptures::~ListingCaptures() {
    CloseReaders();
    ::DeleteFileW(paths_.nameCapture);
    ::DeleteFileW(paths_.verboseCapture);
    ::DeleteFileW(paths_.errorCapture);
}

bool ListingCaptures::RunVerbose(const wchar_t* toolPath, const wchar_t* archivePath, bool keepErrors) {
    UniqueFile output = CreateCaptureFile(paths_.verboseCapture);
    if (!output) return false;
    UniqueFile errors;
    if (keepErrors) {
        errors = CreateCaptureFile(paths_.errorCapture);
        if (!errors) return false;
    }
    return RunTool(VerboseListCommand(toolPath, archivePath), output.get(), keepErrors ? errors.get() : nullptr);
}

bool ListingCaptures::RunNames(const wchar_t* toolPath, const wchar_t* archivePath) {
    UniqueFile output = CreateCaptureFile(paths_.nameCapture);
    return output && RunTool(NameListCommand(toolPath, archivePath), output.get(), nullptr);
}

bool ListingCaptures::Open() { return names_.Open(paths_.nameCapture) && verbose_.Open(paths_.verboseCapture); }

bool ListingCaptures::ReadLinePair(std::wstring& nameLine, std::wstring& verboseLine) {
    if (!names_.ReadLine(nameLine)) return false;
    if (!verbose_.ReadLine(verboseLine)) verboseLine.clear();
    return true;
}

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

bool ListingRun::EnterWorkFolder() {
    if (!PrepareWorkPaths(paths_)) return false;
    lock_.emplace(paths_.workDirectory);
    captures_.emplace(paths_);
    return true;
}

ResultCode ListingRun::Start(const wchar_t* archivePath) {
    if (archivePath == nullptr) return ReadError;
    if (!captures_ && (!ReadSettings() || !EnterWorkFolder())) return ReadError;
    ListingCaptures& captures = *captures_;
    return captures.RunNames(toolPath_, archivePath) && captures.RunVerbose(toolPath_, archivePath, false) &&
                   captures.Open()
               ? Success
               : ReadError;
}

}  // namespace quarn
