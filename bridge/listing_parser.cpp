#include "bridge/listing_parser.h"

#include <cstring>

#include "plugin/folder_field.h"
#include "plugin/text_conversion.h"

namespace quarn {
namespace {

constexpr int64_t kFileTimeAtUnixEpoch = 116444736000000000LL;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000LL;

// The `index`-th space-separated token of `text` counted from its end (0 is
// the last), runs of spaces counting as one separator; empty when there are
// not that many. Walked from the right, with nothing allocated: every line
// of a listing passes through here twice.
std::wstring_view TokenFromEnd(std::wstring_view text, size_t index) {
    size_t end = text.size();
    for (size_t k = 0;; ++k) {
        while (end > 0 && text[end - 1] == L' ') --end;
        if (end == 0) return {};
        size_t start = end;
        while (start > 0 && text[start - 1] != L' ') --start;
        if (k == index) return text.substr(start, end - start);
        end = start;
    }
}

// A byte count is digits only; it saturates at the largest signed 32-bit size.
int32_t SizeFromToken(std::wstring_view token) {
    if (token.empty()) return 0;
    int64_t value = 0;
    for (wchar_t unit : token) {
        if (unit < L'0' || unit > L'9') return 0;
        value = value * 10 + (unit - L'0');
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

void FillRecord(fileInfoW& record, uint32_t position, int32_t size, ULONG_PTR timestamp,
                std::wstring_view nameLine, bool withFolders) {
    std::memcpy(record.method, kMethodTar, sizeof kMethodTar);
    record.position = position;
    record.compsize = static_cast<ULONG_PTR>(size);
    record.filesize = static_cast<ULONG_PTR>(size);
    record.timestamp = timestamp;
    std::wstring_view bareName = BareNameOf(nameLine);
    CopyWideBounded(bareName.data(), bareName.size(), record.filename, kRecordTextUnits);
    if (withFolders) FillFolderField(FolderPartOf(nameLine), record.path);
}

// A listing's block is larger than the processor's caches, and each record
// is written in two places (its fields, its filename): the record a few
// ahead is asked for while this one is filled. Only a hint.
constexpr uint32_t kPrefetchAhead = 4;

void PrefetchRecord(const fileInfoW& record) {
    __builtin_prefetch(&record, 1);
    __builtin_prefetch(record.filename, 1);
}

}  // namespace

int32_t EntrySizeFromVerboseLine(std::wstring_view verboseLine, std::wstring_view nameLine) {
    // Only a regular file's mode column starts with "-": a folder's with
    // "d", a symbolic link's with "l" (its line ends in " -> " and the
    // target, whose tail can look like the name), a hard link's with "h"
    // (" link to " and the target) and a device's with "c" or "b". None of
    // them is an entry with bytes of its own.
    if (verboseLine.empty() || verboseLine.front() != L'-') return 0;
    // The name stands last, after exactly one space; the date before it has
    // three tokens in every form the tool prints ("Jan 01  2020",
    // "Jan  1 12:34", "01 Jan  2020"), and the size column precedes the date.
    if (verboseLine.size() < nameLine.size() + 1) return 0;
    size_t nameStart = verboseLine.size() - nameLine.size();
    if (verboseLine.substr(nameStart) != nameLine || verboseLine[nameStart - 1] != L' ') return 0;
    constexpr size_t kDateTokens = 3;
    return SizeFromToken(TokenFromEnd(verboseLine.substr(0, nameStart - 1), kDateTokens));
}

bool IsAdmittedSize(int32_t size, int32_t sizeLimit) { return size > 0 && size <= sizeLimit; }

ULONG_PTR UnixTimeFromFileTime(FILETIME lastWrite) {
    int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(lastWrite.dwHighDateTime) << 32) |
                                         lastWrite.dwLowDateTime);
    int64_t seconds = (ticks - kFileTimeAtUnixEpoch) / kFileTimeUnitsPerSecond;
    return static_cast<ULONG_PTR>(static_cast<uint64_t>(seconds));
}

std::wstring_view BareNameOf(std::wstring_view nameLine) {
    size_t slash = nameLine.rfind(L'/');
    return slash == std::wstring_view::npos ? nameLine : nameLine.substr(slash + 1);
}

uint32_t CountAdmittedEntries(LinePairSource& lines, int32_t sizeLimit, AdmittedEntryObserver* observer) {
    uint32_t count = 0;
    std::wstring nameLine;
    std::wstring verboseLine;
    while (lines.ReadLinePair(nameLine, verboseLine)) {
        const int32_t size = EntrySizeFromVerboseLine(verboseLine, nameLine);
        if (observer != nullptr) observer->Listed(nameLine, size);
        if (!IsAdmittedSize(size, sizeLimit)) continue;
        ++count;
        if (observer != nullptr) observer->Admitted(nameLine, nullptr);
    }
    return count;
}

RecordFiller::RecordFiller(int32_t sizeLimit, FILETIME lastWrite, fileInfoW* block, uint32_t recordCapacity,
                           AdmittedEntryObserver* observer, bool withFolders)
    : sizeLimit_(sizeLimit),
      timestamp_(UnixTimeFromFileTime(lastWrite)),
      block_(block),
      capacity_(recordCapacity),
      observer_(observer),
      withFolders_(withFolders) {}

bool RecordFiller::FillFrom(LinePairSource& lines) {
    bool any = false;
    while (lines.ReadLinePair(nameLine_, verboseLine_)) {
        any = true;
        const int32_t size = EntrySizeFromVerboseLine(verboseLine_, nameLine_);
        if (observer_ != nullptr) observer_->Listed(nameLine_, size);
        if (!IsAdmittedSize(size, sizeLimit_)) continue;
        // More admitted entries than the block was made for (a source that
        // grew since the first pass) never write past it.
        if (filled_ == capacity_) {
            overflowed_ = true;
            continue;
        }
        if (capacity_ - filled_ > kPrefetchAhead) PrefetchRecord(block_[filled_ + kPrefetchAhead]);
        FillRecord(block_[filled_], filled_, size, timestamp_, nameLine_, withFolders_);
        if (observer_ != nullptr) observer_->Admitted(nameLine_, &block_[filled_]);
        ++filled_;
    }
    return any;
}

uint32_t RecordFiller::Finish() {
    std::memset(&block_[filled_], 0, sizeof block_[filled_]);
    return filled_;
}

uint32_t FillListing(LinePairSource& lines, int32_t sizeLimit, FILETIME lastWrite,
                     fileInfoW* block, uint32_t recordCapacity, AdmittedEntryObserver* observer, bool withFolders) {
    RecordFiller filler(sizeLimit, lastWrite, block, recordCapacity, observer, withFolders);
    filler.FillFrom(lines);
    return filler.Finish();
}

}  // namespace quarn
