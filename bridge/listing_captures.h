// The listing runs every listing and extraction starts with: the verbose
// listing into "quarnv.txt" (its standard error into "quarne.txt" when the
// support probe asks), the name listing into "quarn.txt", both read back in
// step as line pairs. The capture files are deleted when this object goes, so
// the caller holds the tool-run lock for at least as long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/capture_file.h"
#include "bridge/listing_parser.h"
#include "bridge/tool_arguments.h"
#include "bridge/tool_lock.h"
#include "bridge/tool_run.h"
#include "bridge/work_directory.h"
#include "plugin/result_code.h"

namespace quarn {

class ListingCaptures : public LinePairSource {
public:
    explicit ListingCaptures(const WorkPaths& paths) : paths_(paths) {}
    ~ListingCaptures() override;
    ListingCaptures(const ListingCaptures&) = delete;
    ListingCaptures& operator=(const ListingCaptures&) = delete;

    // One listing run each. NotStarted when its capture file cannot be
    // created or the tool cannot be started. The verbose run's standard error goes into
    // the error capture when `keepErrors`, and nowhere otherwise: never into
    // the verbose capture, where a complaint would read as an entry.
    // `meanwhile` is done while the tool runs (RunTool).
    ToolRun RunVerbose(const wchar_t* toolPath, const wchar_t* archivePath, bool keepErrors,
                       const std::function<void(RunningTool&)>& meanwhile = {});
    ToolRun RunNames(const wchar_t* toolPath, const wchar_t* archivePath,
                     const std::function<void(RunningTool&)>& meanwhile = {});
    // How many lines the verbose listing has (the kept one, or the capture
    // file's): no more entries than that can be admitted. False when the
    // capture cannot be read.
    bool CountVerboseLines(size_t& lines) const;
    // The verbose listing of this very archive, read by the support probe
    // (just now, or kept from a probe before), read in place of the verbose
    // capture file.
    void UseVerboseListing(std::string bytes) { keptVerbose_ = std::move(bytes); usesKept_ = true; }

    // Opens both listings for reading in step; false when either cannot be.
    bool Open();
    // The same while the name run is still going: name lines are read as
    // the tool prints them, each once it is whole, until NamesEnded() tells
    // that the run has ended and the rest can be read.
    bool OpenWhileNamesRun();
    void NamesEnded() { names_.WriterEnded(); }
    // Whether the name run failed and printed no line, once every name line
    // has been read: the same as readNothing() after Open().
    bool FailedWithoutNames() const { return nameExitCode_ != 0 && namesRead_ == 0; }
    bool ReadLinePair(std::wstring& nameLine, std::wstring& verboseLine) override;
    // The bytes of the last name line read, as the tool printed them.
    std::string_view LastNameLineBytes() const { return names_.LastLineBytes(); }
    // Whether a read of either capture failed: the pairs read so far are not
    // the whole listing.
    bool ReadFailed() const;
    // True when the name listing ended with a failure and printed nothing:
    // the tool could not read the archive (encrypted headers, damage), which
    // is no empty archive. One that failed part way still lists what it read.
    bool readNothing() const { return readNothing_; }
    // Back to the first pair, for the second pass.
    bool Rewind();
    // Closes the readers, so that an entry can be extracted meanwhile.
    void CloseReaders();

private:
    bool OpenVerbose();

    const WorkPaths& paths_;
    CaptureReader names_;
    CaptureReader verbose_;
    DWORD nameExitCode_ = 0;
    bool readNothing_ = false;
    size_t namesRead_ = 0;  // since the readers were opened
    std::string keptVerbose_;
    bool usesKept_ = false;
};

// How listings and extractions begin: the settings read once, the work
// folder ready, the tool-run lock taken. The capture files are deleted, then
// the lock released, when this goes.
class ListingRun {
public:
    ListingRun() = default;
    ListingRun(const ListingRun&) = delete;
    ListingRun& operator=(const ListingRun&) = delete;

    // The tool path and the size limit; false when the tool path does not fit.
    bool ReadSettings();
    // The work folder, its capture paths and the lock: UnsupportedFormat
    // when a path does not fit, ReadError when the tool-run lock cannot be
    // taken (the tool never runs unguarded).
    ResultCode EnterWorkFolder();
    // The tool path, `archivePath` and the work folder in the forms the tool
    // receives exactly (toolCommand()), after the above; false when one has
    // none: the tool is not run, since it would open another file or take
    // part of a name for an option.
    bool PrepareToolCommand(const wchar_t* archivePath);

    // All of the above unless done already, then both listings as an
    // extraction needs them (the name listing first) open for reading.
    // ReadError when the tool path or the work folder does not fit, the
    // tool-run lock cannot be taken, a path cannot reach the tool exactly,
    // the tool cannot be run or its output read, or it failed and listed
    // nothing.
    ResultCode Start(const wchar_t* archivePath);

    // The tool path as the settings give it: absolute, and what a kept
    // listing was made with.
    const wchar_t* toolPath() const { return toolPath_; }
    const ToolCommandPaths& toolCommand() const { return toolCommand_; }
    int32_t sizeLimit() const { return sizeLimit_; }
    const WorkPaths& paths() const { return paths_; }
    ListingCaptures& captures() { return *captures_; }

private:
    wchar_t toolPath_[kPathUnits] = {};
    int32_t sizeLimit_ = 0;
    WorkPaths paths_ = {};
    ToolCommandPaths toolCommand_;
    std::optional<ToolRunLock> lock_;
    std::optional<ListingCaptures> captures_;  // after the lock: it goes first
};

}  // namespace quarn
