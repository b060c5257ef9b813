// What a listing was made from, kept beside it in the cache so that a
// retrieval from an unchanged archive needs no listing of its own: the tool,
// the size limit, the archive's identity, and every name line of the listing
// as the tool printed it (admitted or not: which members an extraction
// pattern can reach depends on all of them), each with the size its verbose
// line gives, and which of them are the admitted entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/archive_identity.h"

namespace quarn {

class ListingSource {
public:
    ListingSource(std::wstring toolPath, int32_t sizeLimit, const ArchiveIdentity& identity)
        : toolPath_(std::move(toolPath)), sizeLimit_(sizeLimit), identity_(identity) {}

    // Room for `lines` name lines of `bytes` bytes in all, `admitted` of
    // them admitted, so that they are stored without a reallocation on the
    // way.
    void Reserve(uint32_t lines, uint32_t admitted, size_t bytes);
    // The next name line, in the tool's code page, without its line end, and
    // the size its verbose line gives (0 for anything but a regular file).
    void AddNameLine(std::string_view bytes, int32_t size);
    // The line added last is the next admitted entry.
    void AdmitLast();

    // How many entries were admitted, and how many name lines there are.
    uint32_t count() const { return static_cast<uint32_t>(admitted_.size()); }
    uint32_t lineCount() const { return static_cast<uint32_t>(sizes_.size()); }
    // The name line index of the admitted entry at `position` (below count()).
    uint32_t LineOf(uint32_t position) const { return admitted_[position]; }
    int32_t SizeAt(uint32_t line) const { return sizes_[line]; }
    // The name line of the admitted entry at `position`; empty beyond them.
    std::string_view NameLineBytes(uint32_t position) const;

    // The name line at index `line` (below lineCount()), decoded from the
    // tool's code page into `text`, whose room is reused from line to line.
    void DecodeNameLine(uint32_t line, std::wstring& text) const;

    // True when a retrieval with this tool and size limit from an archive of
    // this index and state (ReadArchiveState) would list the very entries
    // this source holds.
    bool DescribesState(std::wstring_view toolPath, int32_t sizeLimit, const ArchiveIdentity& state) const {
        return toolPath == toolPath_ && sizeLimit == sizeLimit_ && state.IsStill(identity_);
    }

private:
    std::string_view LineBytes(uint32_t line) const;

    std::wstring toolPath_;
    int32_t sizeLimit_;
    ArchiveIdentity identity_;
    std::string bytes_;              // every name line, one after another
    std::vector<size_t> ends_;       // where each name line ends
    std::vector<int32_t> sizes_;     // per name line
    std::vector<uint32_t> admitted_; // name line index of each admitted entry
};

// Shared between the cache and a retrieval in progress: a listing evicted
// meanwhile never takes the name lines from under the retrieval.
using SharedListingSource = std::shared_ptr<const ListingSource>;

}  // namespace quarn
