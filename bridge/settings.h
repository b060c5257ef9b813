// quarn.ini beside the library, section "UserSetting": read afresh at every
// use, never written; a missing file or key gives the default silently.
#pragma once

#include <windows.h>

#include <cstdint>

#include "plugin/text_conversion.h"

namespace quarn {

// The library's own module, recorded at every loader notification; zero
// until the first (then the settings file is named after the host's exe).
extern HINSTANCE moduleHandle;

// The library's path with its extension replaced by ".ini". False when that
// path does not fit; readers then use their defaults.
bool SettingsFilePath(wchar_t (&path)[kPathUnits]);

// "dir" joined with "tar.exe", as an absolute path. False (and an empty path)
// when the folder or the joined path does not fit: a cut path would name
// another program. A "dir" that is set is always obeyed, a relative one
// taken from the library's own folder; without one (or with an empty one),
// the default tool (see DefaultToolPath) for that folder. A path that is not
// absolute would be resolved against the host's current folder, often the
// folder being browsed, so that a tar.exe planted there would run.
bool ReadToolPath(wchar_t (&toolPath)[kPathUnits]);
bool ReadToolPath(const wchar_t* settingsFile, wchar_t (&toolPath)[kPathUnits]);
// The same for a plug-in in `moduleFolder`, for a host that reads another
// module's settings.
bool ReadToolPath(const wchar_t* settingsFile, const wchar_t* moduleFolder, wchar_t (&toolPath)[kPathUnits]);

// The tool when no "dir" is set: tar.exe in `systemFolder` (Windows 10 and
// later ship it there) when it is there; otherwise the one in `moduleFolder`
// (beside the plug-in, where the release puts it for systems without one)
// when that is there; otherwise the system's, whose absence then answers as
// a missing tool does. `moduleFolder` may be null or empty.
void DefaultToolPath(const wchar_t* systemFolder, const wchar_t* moduleFolder, wchar_t (&toolPath)[kPathUnits]);

// The tool folder a "dir" value names: empty or blank gives the default; a
// relative one is taken from `pluginFolder`, the plug-in's own; one relative
// to a drive's current folder ("C:tools") names none (false).
bool ToolFolderFromSetting(const wchar_t* value, const wchar_t* pluginFolder, wchar_t (&folder)[kPathUnits]);

// "X:\..." or "\\server\...": a path that depends on no current folder or drive.
bool IsFullyQualifiedPath(const wchar_t* path);

// "maxMB" in bytes. Values above 2047 act as 2047 and negative ones as 0, so
// the shift never wraps into a limit nobody wrote.
int32_t ReadSizeLimit();
int32_t ReadSizeLimit(const wchar_t* settingsFile);

// "path": true only for the value 1, when the records' path fields hold
// their entries' folder parts; absent, 0 or anything else leaves them empty.
bool ReadFolderSetting();
bool ReadFolderSetting(const wchar_t* settingsFile);

// "ext" with every "," turned into ";".
void ReadExtensionFilter(wchar_t (&filter)[kPathUnits]);
void ReadExtensionFilter(const wchar_t* settingsFile, wchar_t (&filter)[kPathUnits]);

}  // namespace quarn
