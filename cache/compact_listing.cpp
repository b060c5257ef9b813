#include "cache/compact_listing.h"

#include <cstring>
#include <new>

#include "plugin/local_memory.h"

namespace quarn {
namespace {

// A filename field need not be terminated; it is read for at most 199 units.
size_t FilenameUnits(const fileInfoW& record) {
    size_t units = 0;
    while (units < kRecordTextUnits - 1 && record.filename[units] != L'\0') ++units;
    return units;
}

}  // namespace

std::unique_ptr<const CompactListing> CompactListing::FromRecords(const fileInfoW* records, size_t count) {
    auto compact = std::make_unique<CompactListing>();
    compact->sizes_.reserve(count);
    compact->ends_.reserve(count);
    for (size_t i = 0; i < count; ++i) compact->Add(records[i]);
    return compact;
}

void CompactListing::Add(const fileInfoW& record) {
    if (sizes_.empty()) timestamp_ = record.timestamp;
    sizes_.push_back(record.filesize);
    names_.append(record.filename, FilenameUnits(record));
    names_.push_back(L'\0');
    ends_.push_back(names_.size());
}

void CompactListingCollector::Admitted(std::wstring_view, const fileInfoW* record) {
    if (failed_ || record == nullptr) return;
    try {
        listing_->Add(*record);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        listing_.reset();
    }
}

void CompactListing::FillRecord(size_t index, fileInfoW& record) const {
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.method, kMethodTar, sizeof kMethodTar);
    record.position = static_cast<ULONG_PTR>(index);
    record.compsize = sizes_[index];
    record.filesize = sizes_[index];
    record.timestamp = timestamp_;
    const wchar_t* name = NameAt(index);
    std::memcpy(record.filename, name, ::lstrlenW(name) * sizeof(wchar_t));
}

HLOCAL CompactListing::MakeBlock() const {
    UniqueLocal block(AllocateLocal(LMEM_FIXED | LMEM_ZEROINIT, (count() + 1) * sizeof(fileInfoW)));
    if (!block) return nullptr;
    auto* records = static_cast<fileInfoW*>(block.get());
    for (size_t i = 0; i < count(); ++i) FillRecord(i, records[i]);
    return block.release();
}

bool CompactListing::FindRecord(fileInfoW& query) const {
    if (query.filename[0] == L'\0') {
        if (query.position >= count()) return false;
        FillRecord(query.position, query);
        return true;
    }
    for (size_t i = 0; i < count(); ++i) {
        if (::lstrcmpiW(NameAt(i), query.filename) == 0) {
            FillRecord(i, query);
            return true;
        }
    }
    return false;
}

}  // namespace quarn
