// The environment the archive tool runs in: the host's own, less what would
// change how the tool reads an archive.
#pragma once

#include <string>
#include <string_view>

namespace quarn {

// `block` (NAME=value strings, each ended by a zero, the block by one more
// zero) without the tool's reader and writer options. bsdtar takes
// TAR_READER_OPTIONS as if given on its command line; "mtree:checkfs" there
// has it read local files named by a text file it takes for an mtree list,
// so that their bytes would come out as the "archive's" entries. Names are
// compared without regard to case, as Windows does.
std::wstring EnvironmentForTool(std::wstring_view block);

// The calling process's environment, made fit for the tool; empty when it
// cannot be read (the tool then gets an empty environment).
std::wstring CurrentEnvironmentForTool();

}  // namespace quarn
