// The flag words and result codes as a host writes and reads them: plain
// numbers, independent of the plug-in's own definitions, so that a test
// catches a code that changed.
#pragma once

namespace quarn::e2e {

constexpr unsigned kFileInput = 0;
constexpr unsigned kToMemory = 0x100;
constexpr int kSuccess = 0;
constexpr int kNotImplemented = -1;  // also: no such entry
constexpr int kUnsupportedFormat = 2;
constexpr int kOutOfMemory = 4;
constexpr int kReadError = 6;
constexpr int kWriteError = 9;

}  // namespace quarn::e2e
