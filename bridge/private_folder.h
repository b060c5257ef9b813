// The folder extractions write into, inside the work folder, so that
// whatever the tool writes there is known to come from the run at hand.
//
// An extraction whose file is known by its path uses the folder as the last
// one left it: the plain folders the tool made for earlier entries stay (the
// next page of the same archive then has its folders made already) and no
// file does, since each settled extraction deletes its own. One that must
// walk the folder for what the run wrote (the tool writes a member under its
// true name, which the listing may show with "?" for characters it could
// not print) starts from an empty folder. Whatever is not settled goes with
// everything in the folder when this object goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/text_conversion.h"

namespace quarn {

constexpr wchar_t kPrivateFolderName[] = L"quarnx";

class PrivateFolder {
public:
    // Makes the folder empty; made() tells whether that worked. The caller
    // holds the tool-run lock, so no other extraction uses the place
    // meanwhile.
    explicit PrivateFolder(const wchar_t* workDirectory);
    // Takes the folder as it is when it is a plain folder and nothing stands
    // where the tool writes `entryFile` (a path below it): no file or link
    // in place of a folder on the way, nothing at the file's own place.
    // Otherwise as above.
    PrivateFolder(const wchar_t* workDirectory, const std::wstring& entryFile);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool made() const { return made_; }
    const wchar_t* path() const { return path_; }

    // The entry's file is read: deletes it (`file`, below the folder) and
    // keeps the folder with its folders for the next extraction. Anything
    // that cannot be deleted leaves the folder to be removed whole.
    void Settle(const wchar_t* file);

private:
    wchar_t path_[kPathUnits] = {};
    bool made_ = false;
    bool settled_ = false;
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
