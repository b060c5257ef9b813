// narrow-argv: writes the arguments it received, as a narrow-argv Windows
// program receives them, to standard output: one line per argument, its
// bytes in hexadecimal, the program name first. Exits 0.
#include <windows.h>

#include <string>

#include "tests/doubles/narrow-argv/narrow_argv.h"
#include "tools/common/standard_streams.h"

int main() {
    const std::string line = quarn::BestFitNarrow(::GetCommandLineW(), CP_ACP);
    std::string report;
    for (const std::string& argument : quarn::SplitNarrowCommandLine(line, CP_ACP)) {
        for (unsigned char byte : argument) {
            report += "0123456789abcdef"[byte >> 4];
            report += "0123456789abcdef"[byte & 0xF];
        }
        report += "\r\n";
    }
    quarn::WriteToStandard(STD_OUTPUT_HANDLE, report);
    return 0;
}
