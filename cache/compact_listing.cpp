/*
 * Keeps a listing in compact form and rebuilds its records on demand. Add packs each record's
 * size, name and folder into shared buffers. FillRecord turns an index back into a whole record,
 * and MakeBlock and FindRecord are built on it. The collector feeds Add as entries are admitted
 * and gives up at the first allocation failure.
 */
#include "cache/compact_listing.h"

#include <cstring>
#include <new>

#include "plugin/entry_query.h"
#include "plugin/local_memory.h"

namespace quarn {

std::unique_ptr<const CompactListing> CompactListing::FromRecords(const fileInfoW* records, size_t count) {
    auto compact = std::make_unique<CompactListing>();
    compact->sizes_.reserve(count);
    compact->ends_.reserve(count);
    compact->folderOfEntry_.reserve(count);
    for (size_t i = 0; i < count; ++i) compact->Add(records[i]);
    return compact;
}

void CompactListing::Add(const fileInfoW& record) {
    // The first record's time becomes the time of every record.
    if (sizes_.empty()) timestamp_ = record.timestamp;
    sizes_.push_back(record.filesize);
    const std::wstring_view filename = FieldText(record.filename);
    names_.append(filename.data(), filename.size());
    names_.push_back(L'\0');
    ends_.push_back(names_.size());
    // Entries come folder by folder, so a folder part equal to the last one
    // is kept only once.
    const std::wstring_view folder = FieldText(record.path);
    // sizes_ already counts this entry, so size minus 2 is the entry before it. Entries "a/x",
    // "a/y", "b/z", "a/w" give the folder texts "a", "b", "a" and the folder indexes 0, 0, 1, 2:
    // only neighbouring repeats are shared.
    if (folderEnds_.empty() || folder != FolderAt(sizes_.size() - 2)) {
        folderTexts_.append(folder.data(), folder.size());
        folderEnds_.push_back(folderTexts_.size());
    }
    folderOfEntry_.push_back(static_cast<uint32_t>(folderEnds_.size() - 1));
}

std::wstring_view CompactListing::FolderAt(size_t index) const {
    const size_t folder = folderOfEntry_[index];
    // Folder texts carry no terminators; each runs from the previous one's end up to its own end.
    const size_t start = folder == 0 ? 0 : folderEnds_[folder - 1];
    return std::wstring_view(folderTexts_).substr(start, folderEnds_[folder] - start);
}

void CompactListingCollector::Admitted(std::wstring_view, const fileInfoW* record) {
    if (failed_ || record == nullptr) return;
    try {
        listing_->Add(*record);
    } catch (const std::bad_alloc&) {
        // Setting failed_ keeps later admissions from adding to the dropped listing, and makes
        // Take yield null.
        failed_ = true;
        listing_.reset();
    }
}

void CompactListing::FillRecord(size_t index, fileInfoW& record) const {
    // The zeroed record supplies the terminators after the copied name and folder.
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.method, kMethodTar, sizeof kMethodTar);
    record.position = static_cast<ULONG_PTR>(index);
    record.compsize = sizes_[index];
    record.filesize = sizes_[index];
    record.timestamp = timestamp_;
    const wchar_t* name = NameAt(index);
    std::memcpy(record.filename, name, ::lstrlenW(name) * sizeof(wchar_t));
    const std::wstring_view folder = FolderAt(index);
    std::memcpy(record.path, folder.data(), folder.size() * sizeof(wchar_t));
}

HLOCAL CompactListing::MakeBlock() const {
    // The block has one more record than there are entries: the zeroed last one is the block's
    // terminator.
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
        if (AnswersQueryName(query, FolderAt(i), NameAt(i))) {
            FillRecord(i, query);
            return true;
        }
    }
    return false;
}

}  // namespace quarn
