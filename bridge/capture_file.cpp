#include "bridge/capture_file.h"

#include <cstdint>
#include <cstring>

#include "plugin/code_pages.h"
#include "plugin/system_calls.h"

namespace quarn {
namespace {

constexpr DWORD kChunkBytes = 256 * 1024;
constexpr uintptr_t kLowBits = ~uintptr_t{0} / 0xFF;     // 0x01 in every byte
constexpr uintptr_t kHighBits = kLowBits * 0x80;        // 0x80 in every byte
// Readers, the tool and its console host may all hold the file at once: the
// tool-run lock, not the sharing mode, keeps operations apart.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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
    file_.reset(System().createFile(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    buffer_.clear();
    next_ = 0;
    atEnd_ = false;
    failed_ = false;
    return file_.valid();
}

bool CaptureReader::Rewind() {
    if (!file_) return false;
    lastLine_ = {};
    buffer_.clear();
    next_ = 0;
    atEnd_ = false;
    failed_ = false;
    return ::SetFilePointer(file_.get(), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

bool CaptureReader::Fill() {
    if (atEnd_ || !file_) return false;
    lastLine_ = {};  // the buffer moves
    buffer_.erase(0, next_);
    next_ = 0;
    size_t old = buffer_.size();
    buffer_.resize(old + kChunkBytes);
    DWORD read = 0;
    if (!System().readFile(file_.get(), &buffer_[old], kChunkBytes, &read, nullptr)) {
        // Not the end of the capture: what follows is unknown.
        read = 0;
        failed_ = true;
    }
    buffer_.resize(old + read);
    if (read == 0) atEnd_ = true;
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
        const char* const data = buffer_.data();
        const size_t size = buffer_.size();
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
    if (failed_ || (feed == std::string::npos && next_ >= buffer_.size())) return false;

    size_t end = feed == std::string::npos ? buffer_.size() : feed;
    lastLine_ = std::string_view(buffer_).substr(next_, end - next_);
    lastLineAscii_ = high < 0x80;
    next_ = feed == std::string::npos ? buffer_.size() : feed + 1;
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

}  // namespace quarn
