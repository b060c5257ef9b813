/*
 * Maps an archive argument to scenario files in the double's folder, named after the argument's
 * last path component. Every call reads its file afresh, with nothing cached, so each call sees
 * the file as it is at that moment. A missing file reads as empty bytes, which the number parser
 * turns into 0.
 */
#include "tests/doubles/tar-double/scenario.h"

#include <windows.h>

#include "tools/common/utf8.h"
#include "tools/common/whole_file.h"

namespace quarn {
namespace {

// Exists looks for these suffixes; any one of them being present makes the scenario exist.
constexpr const wchar_t* kSuffixes[] = {L"tf",   L"tvf",   L"tf.err", L"tvf.err",
                                        L"exit", L"delay", L"gate",   L"xf"};

// Both '\' and '/' separate components; with neither present, the whole argument is the key.
std::wstring LastComponent(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A decimal number with an optional sign, blanks around it allowed.
long ParseNumber(const std::string& text) {
    size_t at = text.find_first_not_of(" \t\r\n");
    // An empty or all-blank file gives 0.
    if (at == std::string::npos) return 0;
    bool negative = text[at] == '-';
    if (negative || text[at] == '+') ++at;
    long value = 0;
    // Parsing stops at the first non-digit, so "250 ms" gives 250; no digit is taken once the
    // value reaches 100000000, which keeps it at most 999999999.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 100000000; ++at) {
        value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

Scenario::Scenario(std::wstring folder, const std::wstring& archiveArgument)
    : folder_(std::move(folder)), key_(LastComponent(archiveArgument)) {}

bool Scenario::Exists() const {
    if (key_.empty()) return false;
    for (const wchar_t* suffix : kSuffixes) {
        if (::GetFileAttributesW(PathOf(suffix).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    }
    return false;
}

std::wstring Scenario::PathOf(const wchar_t* suffix) const {
    return folder_ + L"\\" + key_ + L"." + suffix;
}

std::string Scenario::Bytes(const wchar_t* suffix) const {
    std::string bytes;
    ReadWholeFile(PathOf(suffix), bytes);
    return bytes;
}

int Scenario::ExitCode() const { return static_cast<int>(ParseNumber(Bytes(L"exit"))); }

unsigned Scenario::DelayMilliseconds(const wchar_t* mode) const {
    std::wstring own = std::wstring(mode) + L".delay";
    // An own delay file wins even when it is empty or holds no number, giving 0 rather than
    // falling back to A.delay.
    bool hasOwn = ::GetFileAttributesW(PathOf(own.c_str()).c_str()) != INVALID_FILE_ATTRIBUTES;
    long delay = ParseNumber(Bytes(hasOwn ? own.c_str() : L"delay"));
    return delay > 0 ? static_cast<unsigned>(delay) : 0;
}

size_t Scenario::PaceBytes() const {
    const long pace = ParseNumber(Bytes(L"pace"));
    return pace > 0 ? static_cast<size_t>(pace) : 0;
}

std::wstring Scenario::GateName() const {
    std::string name = Bytes(L"gate");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    return WideFromUtf8(name);
}

}  // namespace quarn
