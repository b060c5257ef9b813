#include "tools/wine-tar/hand_back.h"

#include "tools/common/standard_streams.h"
#include "tools/common/whole_file.h"

namespace quarn {

int ReportFailure(const std::string& message) {
    WriteToStandard(STD_ERROR_HANDLE, "tar.exe: " + message + "\r\n");
    return kRelayFailure;
}

int HandBackResults(const WorkFiles& files, int exitCode, const std::vector<PathForms>& paths, UINT codePage) {
    // The shell opened both before bsdtar started: a missing one is lost
    // output, never an empty one.
    std::string output;
    std::string messages;
    if (!ReadWholeFile(files.Output(), output)) return ReportFailure("cannot read bsdtar's output");
    if (!ReadWholeFile(files.Error(), messages)) return ReportFailure("cannot read bsdtar's messages");
    // Output first, then messages, each whole: a parent that captures both in
    // one file gets whole lines, never a message inside a listed name.
    if (!WriteToStandard(STD_OUTPUT_HANDLE, WindowsToolText(output, codePage))) {
        return ReportFailure("cannot write to standard output");
    }
    if (!WriteToStandard(STD_ERROR_HANDLE, WindowsToolMessages(messages, codePage, paths))) return kRelayFailure;
    return exitCode;
}

}  // namespace quarn
