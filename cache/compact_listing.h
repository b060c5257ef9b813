// A listing as the cache keeps it. The records of one listing differ only in
// their position (their index), their size, their filename and their folder
// part; the rest is the same in all of them. So the cache keeps each entry's
// size and filename, its folder part once for a run of entries in the same
// folder, and the archive time they share: about 50 bytes an entry instead
// of a record's 828 or 848. A listing of 50,000 entries then takes 2 MiB in the
// cache instead of 40, and the host can be handed the block the listing was
// built in rather than a copy of it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/listing_parser.h"
#include "plugin/records.h"

namespace quarn {

class CompactListing {
public:
    // The first `count` records of a listing block (whose terminating record
    // follows them). Throws std::bad_alloc when there is no memory for it.
    static std::unique_ptr<const CompactListing> FromRecords(const fileInfoW* records, size_t count);

    // The next record of the listing; every record shares the first one's
    // archive time. Throws std::bad_alloc when there is no memory for it.
    void Add(const fileInfoW& record);
    // Every record's archive time from now on.
    void Restamp(ULONG_PTR timestamp) { timestamp_ = timestamp; }

    size_t count() const { return sizes_.size(); }

    // A new LMEM_FIXED listing block, byte for byte the block this was made
    // from; null when it cannot be allocated.
    HLOCAL MakeBlock() const;

    // The first record that answers the query's name (plugin/entry_query.h)
    // or, for an empty query filename, whose position equals the query's,
    // written over `query`. False when none matches, with `query` untouched.
    bool FindRecord(fileInfoW& query) const;

private:
    void FillRecord(size_t index, fileInfoW& record) const;
    const wchar_t* NameAt(size_t index) const { return names_.data() + (index == 0 ? 0 : ends_[index - 1]); }
    std::wstring_view FolderAt(size_t index) const;

    ULONG_PTR timestamp_ = 0;
    std::vector<ULONG_PTR> sizes_;
    std::wstring names_;        // every filename with its terminator, one after another
    std::vector<size_t> ends_;  // where each filename's terminator ends
    // Every entry's folder part: runs of entries in one folder share it.
    std::wstring folderTexts_;             // each distinct run's folder part, one after another
    std::vector<size_t> folderEnds_;       // where each of them ends
    std::vector<uint32_t> folderOfEntry_;  // the index of each entry's folder part
};

using CompactListingPointer = std::unique_ptr<const CompactListing>;

// Takes the compact form down while the block is filled, each record while it
// is fresh in the processor's cache. Keeping a listing only saves tool runs,
// so when memory runs out the form is dropped and Take() yields null.
class CompactListingCollector : public AdmittedEntryObserver {
public:
    void Admitted(std::wstring_view nameLine, const fileInfoW* record) override;
    void Restamped(ULONG_PTR timestamp) override {
        if (listing_ != nullptr) listing_->Restamp(timestamp);
    }
    CompactListingPointer Take() { return failed_ ? nullptr : std::move(listing_); }

private:
    std::unique_ptr<CompactListing> listing_ = std::make_unique<CompactListing>();
    bool failed_ = false;
};

}  // namespace quarn
