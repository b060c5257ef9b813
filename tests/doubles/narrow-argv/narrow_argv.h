// A command line as a Windows program with a narrow main() receives it. Its C
// runtime converts the whole wide line to the ANSI code page first, mapping
// characters the code page lacks to look-alikes, and only then splits it.
// (Wine's runtime splits the wide line first, so under Wine a program's own
// argv hides what Windows would do; this redoes it.)
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// `commandLine` in `codePage` with the system's best-fit mapping, as the
// runtime converts it.
std::string BestFitNarrow(std::wstring_view commandLine, UINT codePage);

// The runtime's split of a narrow line. The program name ends at the first
// blank outside quotes and takes no escapes. In later arguments 2N
// backslashes and a quote give N backslashes and open or close a quoted part,
// 2N+1 give N and a literal quote, "" inside a quoted part is one literal
// quote, other backslashes stay. A lead byte of `codePage` takes its trail
// byte along, whatever that byte is (a trail byte may be '\\' in 932).
std::vector<std::string> SplitNarrowCommandLine(std::string_view line, UINT codePage);

}  // namespace quarn
