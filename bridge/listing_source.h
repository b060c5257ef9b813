// What a listing was made from, kept beside it in the cache so that a
// retrieval from an unchanged archive needs no listing of its own: the tool,
// the size limit, the archive's identity, and the name line of every admitted
// entry as the tool printed it.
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

    // Room for `count` name lines of `bytes` bytes in all, so that the
    // lines are stored without a reallocation on the way.
    void Reserve(uint32_t count, size_t bytes);
    // The next admitted entry's name line, in the tool's code page, without
    // its line end.
    void AddNameLine(std::string_view bytes);

    uint32_t count() const { return static_cast<uint32_t>(ends_.size()); }
    // The name line of the admitted entry at `position`; empty beyond them.
    std::string_view NameLineBytes(uint32_t position) const;

    // True when a retrieval with this tool and size limit from an archive of
    // this identity would list the very entries this source holds.
    bool Describes(std::wstring_view toolPath, int32_t sizeLimit, const ArchiveIdentity& identity) const {
        return toolPath == toolPath_ && sizeLimit == sizeLimit_ && identity == identity_;
    }

private:
    std::wstring toolPath_;
    int32_t sizeLimit_;
    ArchiveIdentity identity_;
    std::string bytes_;
    std::vector<size_t> ends_;
};

// Shared between the cache and a retrieval in progress: a listing evicted
// meanwhile never takes the name lines from under the retrieval.
using SharedListingSource = std::shared_ptr<const ListingSource>;

}  // namespace quarn
