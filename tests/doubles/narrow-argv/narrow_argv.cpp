/*
 * Rebuilds a narrow C runtime's view of the command line: BestFitNarrow converts the whole wide
 * line to one code page, then SplitNarrowCommandLine walks the resulting bytes with Reader, a
 * cursor that never splits a double-byte character. Splitting must come after conversion, because
 * only the converted line can hold a trail byte equal to a backslash.
 */
#include "tests/doubles/narrow-argv/narrow_argv.h"

namespace quarn {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

class Reader {
public:
    Reader(std::string_view line, UINT codePage) : line_(line), codePage_(codePage) {}
    bool done() const { return at_ >= line_.size(); }
    char peek(size_t ahead = 0) const { return at_ + ahead < line_.size() ? line_[at_ + ahead] : '\0'; }
    void skip(size_t count = 1) { at_ += count; }
    // One character (one or two bytes) onto `out`.
    void copyCharacter(std::string& out) {
        const char lead = line_[at_++];
        out += lead;
        // The trail byte is copied without being examined, so a '\' trail byte in 932 never acts
        // as an escape; a lead byte at the very end is kept alone.
        if (::IsDBCSLeadByteEx(codePage_, static_cast<BYTE>(lead)) && !done()) out += line_[at_++];
    }

private:
    std::string_view line_;
    UINT codePage_;
    size_t at_ = 0;
};

}  // namespace

std::string BestFitNarrow(std::wstring_view commandLine, UINT codePage) {
    if (commandLine.empty()) return {};
    const int units = static_cast<int>(commandLine.size());
    // This first pass only measures. With flags 0 and no default character, the system's best-fit
    // mapping applies.
    const int bytes = ::WideCharToMultiByte(codePage, 0, commandLine.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string narrow(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(codePage, 0, commandLine.data(), units, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

std::vector<std::string> SplitNarrowCommandLine(std::string_view line, UINT codePage) {
    Reader reader(line, codePage);
    std::vector<std::string> arguments;
    std::string program;
    bool quoted = false;
    // Quotes toggle and are dropped, and backslashes are copied as they are: "C:\a b\x.exe" y
    // yields the name C:\a b\x.exe.
    while (!reader.done() && (quoted || !IsBlank(reader.peek()))) {
        if (reader.peek() == '"') {
            quoted = !quoted;
            reader.skip();
        } else {
            reader.copyCharacter(program);
        }
    }
    arguments.push_back(program);

    for (;;) {
        while (!reader.done() && IsBlank(reader.peek())) reader.skip();
        if (reader.done()) break;
        std::string argument;
        quoted = false;
        while (!reader.done() && (quoted || !IsBlank(reader.peek()))) {
            size_t backslashes = 0;
            while (reader.peek() == '\\') {
                ++backslashes;
                reader.skip();
            }
            if (reader.peek() != '"') {
                argument.append(backslashes, '\\');
                if (!reader.done() && (quoted || !IsBlank(reader.peek()))) reader.copyCharacter(argument);
                continue;
            }
            // For example, 3 backslashes and a quote give one backslash and a literal quote, while
            // 4 give two backslashes and toggle quoting.
            argument.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1) {
                argument += '"';
            } else if (quoted && reader.peek(1) == '"') {
                argument += '"';
                reader.skip();
            } else {
                quoted = !quoted;
            }
            reader.skip();
        }
        arguments.push_back(argument);
    }
    return arguments;
}

}  // namespace quarn
