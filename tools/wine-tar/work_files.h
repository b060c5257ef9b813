// The files one run shares with its shell, in the Windows temp folder under a
// name of their own, so that runs side by side never meet. All of them are
// removed when the run ends; those of a run that was killed are removed by a
// later run once they are old.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "tools/wine-tar/shell_script.h"

namespace quarn {

class WorkFiles {
public:
    WorkFiles() = default;
    ~WorkFiles();
    WorkFiles(const WorkFiles&) = delete;
    WorkFiles& operator=(const WorkFiles&) = delete;

    // Claims a fresh name in the temp folder. False when none could be made.
    bool Create();

    const std::wstring& Folder() const { return folder_; }
    // The claimed name itself holds the script.
    std::wstring Script() const { return base_; }
    std::wstring Output() const { return base_ + L".out"; }
    std::wstring Error() const { return base_ + L".err"; }
    std::wstring ExitPart() const { return base_ + L".exit.part"; }
    std::wstring Exit() const { return base_ + L".exit"; }
    std::wstring Pid() const { return base_ + L".pid"; }

    // The names as the shell, started in Folder(), sees them.
    ScriptFiles ForScript() const;
    // The script's name relative to Folder().
    std::wstring ScriptName() const { return name_; }

    // The suffixes the claimed name gets, in the order of the accessors above.
    static constexpr const wchar_t* kSuffixes[] = {L".out", L".err", L".exit.part", L".exit", L".pid"};

private:
    std::wstring folder_;
    std::wstring name_;
    std::wstring base_;
};

// True for a name a run claims: "qtr", the hexadecimal number the temp file
// name gets, ".tmp", and nothing or one of WorkFiles' suffixes. Case is
// ignored, as the file system ignores it.
bool IsWorkFileName(std::wstring_view name);

// No run lasts this long: a bsdtar listing takes seconds, an extraction of
// the largest entry offered well under a minute.
constexpr ULONGLONG kLeftoverAgeMs = 30ULL * 60 * 1000;

// Deletes the files in `folder` named as a run names them and last written
// more than `ageMs` ago: what runs that were killed left behind.
void RemoveLeftoverWorkFiles(const std::wstring& folder, ULONGLONG ageMs = kLeftoverAgeMs);

}  // namespace quarn
