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
    bytes_ = {};
    inMemory_ = false;
    file_.reset(System().createFile(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    buffer_.clear();
    next_ = 0;
    atEnd_ = false;
    failed_ = false;
    return file_.valid();
}

void CaptureReader::OpenBytes(std::string_view bytes) {
    file_.reset();
    buffer_.clear();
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
    buffer_.clear();
    next_ = 0;
    atEnd_ = false;
    failed_ = false;
    return ::SetFilePointer(file_.get(), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

bool CaptureReader::Fill() {
    if (atEnd_ || inMemory_ || !file_) return false;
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

WholeCapture ReadWholeCapture(const wchar_t* path, size_t limit, std::string& bytes) {
    bytes.clear();
    UniqueFile file(System().createFile(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return WholeCapture::CannotOpen;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size)) return WholeCapture::ReadFailed;
    if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > limit) return WholeCapture::TooLarge;
    // The size read above is only a hint: the file is read to its end, and
    // one byte past the limit is enough to refuse it.
    // Room for the last, empty read too, so the bytes are never moved.
    bytes.reserve(static_cast<size_t>(size.QuadPart) + kChunkBytes + 1);
    for (;;) {
        const size_t old = bytes.size();
        const size_t room = limit - old;
        const DWORD chunk = static_cast<DWORD>(room < kChunkBytes ? room + 1 : kChunkBytes);
        bytes.resize(old + chunk);
        DWORD read = 0;
        if (!System().readFile(file.get(), &bytes[old], chunk, &read, nullptr)) {
            bytes.clear();
            return WholeCapture::ReadFailed;
        }
        bytes.resize(old + read);
        if (bytes.size() > limit) {
            bytes.clear();
            return WholeCapture::TooLarge;
        }
        if (read == 0) return WholeCapture::Read;
    }
}

}  // namespace quarn
