/*
 * Keeps every name line back to back in one byte buffer, found by its end offset, beside a
 * per-line size and the line index of each admitted entry; AdmitLast marks the line just added, so
 * it follows that line's AddNameLine.
 */
#include "bridge/listing_source.h"

#include "bridge/capture_file.h"

namespace quarn {

void ListingSource::Reserve(uint32_t lines, uint32_t admitted, size_t bytes) {
    ends_.reserve(lines);
    sizes_.reserve(lines);
    admitted_.reserve(admitted);
    bytes_.reserve(bytes);
}

void ListingSource::AddNameLine(std::string_view bytes, int32_t size) {
    bytes_.append(bytes);
    ends_.push_back(bytes_.size());
    sizes_.push_back(size);
}

void ListingSource::AdmitLast() {
    // Before any line is added, nothing can be admitted.
    if (!sizes_.empty()) admitted_.push_back(static_cast<uint32_t>(sizes_.size() - 1));
}

std::string_view ListingSource::LineBytes(uint32_t line) const {
    const size_t start = line == 0 ? 0 : ends_[line - 1];
    return std::string_view(bytes_).substr(start, ends_[line] - start);
}

std::string_view ListingSource::NameLineBytes(uint32_t position) const {
    return position < admitted_.size() ? LineBytes(admitted_[position]) : std::string_view();
}

void ListingSource::DecodeNameLine(uint32_t line, std::wstring& text) const {
    DecodeCaptureText(LineBytes(line), text);
}

}  // namespace quarn
