// Files read and written in one piece: scenarios, captured streams, the
// exit marker, what spihost extracts, test fixtures.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace quarn {

// False when the file cannot be opened or read; `bytes` then holds nothing.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);

// Creates or replaces the file with exactly `bytes`. False when it cannot be
// created or any byte could not be written; `error`, when given, then holds
// the Windows error code.
bool WriteWholeFile(const std::wstring& path, std::string_view bytes, DWORD* error = nullptr);

}  // namespace quarn
