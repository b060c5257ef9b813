#include "bridge/listing_source.h"

#include "bridge/capture_file.h"

namespace quarn {

void ListingSource::Reserve(uint32_t lines, uint32_t admitted, size_t bytes) {
    ends_.reserve(lines);
    sizes_.reserve(lines);
    admitted_.reserve(admitted);
    bytes_.reserve(bytes + lines);
}

void ListingSource::AddNameLine(std::string_view bytes, int32_t size) {
    bytes_.append(bytes);
    ends_.push_back(bytes_.size());
    // A name line never holds a line feed (the tool prints one as "\n"), so
    // the lines can be decoded together and split again.
    bytes_.push_back('\n');
    sizes_.push_back(size);
}

void ListingSource::AdmitLast() {
    if (!sizes_.empty()) admitted_.push_back(static_cast<uint32_t>(sizes_.size() - 1));
}

std::string_view ListingSource::NameLineBytes(uint32_t position) const {
    if (position >= admitted_.size()) return {};
    const uint32_t line = admitted_[position];
    const size_t start = line == 0 ? 0 : ends_[line - 1] + 1;
    return std::string_view(bytes_).substr(start, ends_[line] - start);
}

bool ListingSource::DecodeNameLines(std::wstring& text, std::vector<std::wstring_view>& lines) const {
    DecodeCaptureText(bytes_, text);
    lines.clear();
    lines.reserve(sizes_.size());
    std::wstring_view rest(text);
    for (size_t feed = rest.find(L'\n'); feed != std::wstring_view::npos; feed = rest.find(L'\n')) {
        lines.push_back(rest.substr(0, feed));
        rest.remove_prefix(feed + 1);
    }
    return rest.empty() && lines.size() == sizes_.size();
}

}  // namespace quarn
