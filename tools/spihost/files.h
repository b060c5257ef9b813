// The few file operations the commands need, each failing with the Windows
// error code.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/common/paths.h"

namespace quarn::spihost {

// Creates `folder` and any missing parents; an existing folder is fine.
bool CreateFolders(const std::wstring& folder, DWORD& error);

bool GetSizeOfFile(const std::wstring& path, uint64_t& size, DWORD& error);

}  // namespace quarn::spihost
