// The archives the load test reads and what bsdtar says each holds, as
// make_load_set.sh wrote them at build time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::stress {

struct TruthEntry {
    uint32_t position = 0;
    uint32_t size = 0;
    std::wstring name;     // bare name, as the record's filename holds it
    std::string content;   // the entry's bytes
};

struct LoadArchive {
    std::wstring name;     // file name in the set's archive folder
    std::wstring path;     // its Windows path
    bool supported = false;
    std::vector<TruthEntry> entries;  // admitted ones, in listing order
};

// Every archive of the set with its entries; empty (with `error` saying why)
// when the set cannot be read.
std::vector<LoadArchive> ReadLoadSet(const std::wstring& folder, std::string& error);

// The first admitted entry whose bare name equals `name` regardless of case:
// the one a query by name answers with.
const TruthEntry* FirstNamed(const LoadArchive& archive, const std::wstring& name);

// A name Windows refuses for a file ("*", "?" and the like).
bool HasForbiddenFileNameCharacter(const std::wstring& name);

// The folder of the built tar.exe and of the load set.
std::wstring WindowsTarFolder();
std::wstring LoadSetFolder();

}  // namespace quarn::stress
