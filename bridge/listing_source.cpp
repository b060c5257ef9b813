#include "bridge/listing_source.h"

namespace quarn {

void ListingSource::Reserve(uint32_t count, size_t bytes) {
    ends_.reserve(count);
    bytes_.reserve(bytes);
}

void ListingSource::AddNameLine(std::string_view bytes) {
    bytes_.append(bytes);
    ends_.push_back(bytes_.size());
}

std::string_view ListingSource::NameLineBytes(uint32_t position) const {
    if (position >= ends_.size()) return {};
    const size_t start = position == 0 ? 0 : ends_[position - 1];
    return std::string_view(bytes_).substr(start, ends_[position] - start);
}

}  // namespace quarn
