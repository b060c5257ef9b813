// Paths as the programs beside the plug-in and the tests build them. The
// plug-in itself joins into fixed buffers (bridge/work_directory.h).
#pragma once

#include <string>

namespace quarn {

// `folder` and `name` joined by one backslash; a folder that already ends
// in a separator gets none added, an empty folder leaves `name` alone.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

}  // namespace quarn
