// The folder one extraction writes into: fresh and empty inside the work
// folder, so that whatever the tool writes there is known to come from this
// run, and found by walking it (the tool writes a member under its true
// name, which the listing may show with "?" for characters it could not
// print). It goes with everything in it when the extraction ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/text_conversion.h"

namespace quarn {

constexpr wchar_t kPrivateFolderName[] = L"quarnx";

class PrivateFolder {
public:
    // Clears what a run that ended early left at the folder's place, then
    // makes the folder; made() tells whether that worked. The caller holds
    // the tool-run lock, so no other extraction uses the place meanwhile.
    explicit PrivateFolder(const wchar_t* workDirectory);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool made() const { return made_; }
    const wchar_t* path() const { return path_; }

private:
    wchar_t path_[kPathUnits] = {};
    bool made_ = false;
};

// Removes `path` with everything below it, as far as it can: read-only
// files and folders too; a link or another reparse point is removed itself,
// never followed. True when nothing is left at `path`.
bool RemoveWholeTree(const wchar_t* path);

struct FoundFile {
    std::wstring path;
    uint64_t size = 0;
};

// Every regular file below `folder`, each by its long form ("\\?\..."), so
// that no path is too long: no folder, no link or other reparse point (nor
// anything reached through one). False when a folder below cannot be read:
// the walk is then not complete.
bool RegularFilesBelow(const wchar_t* folder, std::vector<FoundFile>& files);

}  // namespace quarn
