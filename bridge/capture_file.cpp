#include "bridge/capture_file.h"

#include <cstdint>
#include <cstring>

#include "plugin/code_pages.h"
#include "plugin/system_calls.h"

namespace quarn {
namespace {

constexpr DWORD kChunkBytes = 256 * 1024;
// A followed capture grows by a few kilobytes between reads.
constexpr DWORD kFollowedPieceBytes = 64 * 1024;
constexpr uintptr_t kLowBits = ~uintptr_t{0} / 0xFF;     // 0x01 in every byte
constexpr uintptr_t kHighBits = kLowBits * 0x80;        // 0x80 in every byte
// Readers, the tool and its console host may all hold the file at once: the
// tool-run lock, not the sharing mode, keeps operations apart.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether `file` holds more than `offset` bytes; true when its size cannot be
// read, so that a read finds out.
bool GrownPast(HANDLE file, uint64_t offset) {
    LARGE_INTEGER size;
    return !::GetFileSizeEx(file, &size) || static_cast<uint64_t>(size.QuadPart) > offset;
}

}  // namespace

UniqueFile CreateCaptureFile(const wchar_t* path) {
    return UniqueFile(System().createFile(path, GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

void DecodeCaptureText(std::string_view bytes, std::wstring& text, bool ascii) {
    // Every ANSI code page, double-byte ones and UTF-8 included, gives bytes
    // below 0x80 their ASCII characters, and most lines hold nothing else.
    if (!ascii) {
        size_t below = 0;
        while (below < bytes.size() && static_cast<unsigned char>(bytes[below]) < 0x80) ++below;
        ascii = below == bytes.size();
    }
    if (ascii) {
        text.resize(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<wchar_t>(bytes[i]);
        return;
    }
    text = WideFromCodePage(bytes, CP_ACP);
}

std::wstring DecodeCaptureText(std::string_view bytes) {
    std::wstring text;
    DecodeCaptureText(bytes, text);
    return text;
}

bool CaptureReader::Open(const wchar_t* path) {
    lastLine_ = {};
    bytes_ = {};
    inMemory_ = false;
    growing_ = false;
    file_.reset(System().createFile(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    filled_ = 0;
    offset_ = 0;
    next_ = 0;
    atEnd_ = false;
    failed_ = false;
    return file_.valid();
}

bool CaptureReader::HasGrown() const { return GrownPast(file_.get(), offset_); }

bool CaptureReader::OpenWhileWritten(const wchar_t* path) {
    const bool opened = Open(path);
    growing_ = opened;
    return opened;
}

void CaptureReader::OpenBytes(std::string_view bytes) {
    file_.reset();
    filled_ = 0;
    growing_ = false;
    bytes_ = bytes;
    inMemory_ = true;
    lastLine_ = {};
    next_ = 0;
    atEnd_ = true;  // nothing to fill from
    failed_ = false;
}

void CaptureReader::Close() {
    file_.reset();
    bytes_ = {};
    inMemory_ = false;
}

bool CaptureReader::Rewind() {
    if (inMemory_) {
        lastLine_ = {};
        next_ = 0;
        return true;
    }
    if (!file_) return false;
    lastLine_ = {};
    filled_ = 0;
    offset_ = 0;
    next_ = 0;
    atEnd_ = false;
    failed_ = false;
    return ::SetFilePointer(file_.get(), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

bool CaptureReader::Fill() {
    if (atEnd_ || inMemory_ || !file_) return false;
    if (growing_ && !HasGrown()) return false;  // nothing new for now
    lastLine_ = {};  // the bytes move
    // What is left of the last read goes to the front, and a chunk's room
    // follows it; the buffer grows only for a line longer than it holds.
    const size_t kept = filled_ - next_;
    if (kept > 0 && next_ > 0) std::memmove(&buffer_[0], &buffer_[next_], kept);
    filled_ = kept;
    next_ = 0;
    if (buffer_.size() < filled_ + kChunkBytes) buffer_.resize(filled_ + kChunkBytes);
    DWORD read = 0;
    if (!System().readFile(file_.get(), &buffer_[filled_], kChunkBytes, &read, nullptr)) {
        // Not the end of the capture: what follows is unknown.
        read = 0;
        failed_ = true;
    }
    filled_ += read;
    offset_ += read;
    // While the tool still writes, no more for now is not the end.
    if (read == 0 && !growing_) atEnd_ = true;
    return read > 0;
}

bool CaptureReader::ReadLineBytes(bool* endedByLineFeed) {
    if (failed_) return false;
    // One walk finds the line feed and tells whether the line is all ASCII,
    // so that decoding it needs no second look.
    size_t searched = 0;  // bytes from next_ on known to hold no line feed
    unsigned char high = 0;
    size_t feed = std::string::npos;
    for (;;) {
        const std::string_view all = Data();
        const char* const data = all.data();
        const size_t size = all.size();
        size_t at = next_ + searched;
        // A machine word at a time while no byte of the word is a line
        // feed: most of a long listing is passed over this way.
        uintptr_t wordBits = 0;
        while (at + sizeof(uintptr_t) <= size) {
            uintptr_t word;
            std::memcpy(&word, data + at, sizeof word);
            const uintptr_t feeds = word ^ (kLowBits * '\n');  // a zero byte where a line feed is
            if (((feeds - kLowBits) & ~feeds & kHighBits) != 0) break;
            wordBits |= word;
            at += sizeof word;
        }
        if ((wordBits & kHighBits) != 0) high = 0x80;
        while (at < size && data[at] != '\n') high |= static_cast<unsigned char>(data[at++]);
        if (at < size) {
            feed = at;
            break;
        }
        searched = size - next_;
        if (!Fill()) break;
    }
    // A failed read ends the lines at once: a line cut by it is no line.
    const std::string_view all = Data();
    if (failed_ || (feed == std::string::npos && next_ >= all.size())) return false;
    // A line still being written is read once it is whole.
    if (feed == std::string::npos && growing_) return false;

    size_t end = feed == std::string::npos ? all.size() : feed;
    lastLine_ = all.substr(next_, end - next_);
    lastLineAscii_ = high < 0x80;
    next_ = feed == std::string::npos ? all.size() : feed + 1;
    // Text mode: a carriage return before the line feed is part of the line end.
    if (feed != std::string::npos && !lastLine_.empty() && lastLine_.back() == '\r') lastLine_.remove_suffix(1);
    if (endedByLineFeed != nullptr) *endedByLineFeed = feed != std::string::npos;
    return true;
}

bool CaptureReader::ReadLine(std::wstring& line, bool* endedByLineFeed) {
    if (!ReadLineBytes(endedByLineFeed)) return false;
    DecodeCaptureText(lastLine_, line, lastLineAscii_);
    return true;
}

bool CaptureFollower::Open(const wchar_t* path) {
    file_.reset(System().createFile(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    offset_ = 0;
    return file_.valid();
}

bool CaptureFollower::ReadMore(std::string& bytes) {
    if (!file_) return false;
    if (!GrownPast(file_.get(), offset_)) return true;  // nothing new
    for (;;) {
        const size_t old = bytes.size();
        bytes.resize(old + kFollowedPieceBytes);
        DWORD read = 0;
        const bool ok = System().readFile(file_.get(), &bytes[old], kFollowedPieceBytes, &read, nullptr);
        bytes.resize(old + (ok ? read : 0));
        if (!ok) return false;
        offset_ += read;
        if (read < kFollowedPieceBytes) return true;
    }
}

}  // namespace quarn
