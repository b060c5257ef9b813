// Capture files: created for the tool's standard output, then read back as
// lines of text in the user's ANSI code page.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "plugin/unique_handles.h"

namespace quarn {

// Creates (or empties) a capture file for writing. The handle is not
// inheritable: a tool run hands it to the tool alone, for the moment of its
// start. Invalid when the file cannot be created.
UniqueFile CreateCaptureFile(const wchar_t* path);

// Reads a capture file line by line, each line whole whatever its length, so
// that the k-th name line always pairs with the k-th verbose line. CR LF
// reads as one line feed, and the bytes are decoded with the user's default
// ANSI code page, the code page the tool prints in; no process-wide runtime
// setting is touched for it.
class CaptureReader {
public:
    // False when the file cannot be opened.
    bool Open(const wchar_t* path);
    // Opens a capture the tool is still writing: until WriterEnded(), only
    // whole lines (ended by a line feed) are read, and finding none is not
    // the end: a later read may find more.
    bool OpenWhileWritten(const wchar_t* path);
    // The writer has ended: the next reads go on to the capture's end, a
    // last line without a line feed included.
    void WriterEnded() { growing_ = false; }
    // Reads the lines of a capture already in memory, which must outlive
    // the reading; no read of it fails.
    void OpenBytes(std::string_view bytes);
    // Starts again from the first line.
    bool Rewind();
    void Close();

    // The next line without its final line feed; `endedByLineFeed` tells
    // whether it had one (a last line may not). False at the end (for now,
    // while the capture is still written), and from a failed read on.
    bool ReadLine(std::wstring& line, bool* endedByLineFeed = nullptr);
    // The same line left undecoded, in LastLineBytes().
    bool ReadLineBytes(bool* endedByLineFeed = nullptr);

    // The bytes of the last line read, without its line end; valid until
    // the next read.
    std::string_view LastLineBytes() const { return lastLine_; }
    // Whether a read failed: the lines so far are not the whole capture.
    bool failed() const { return failed_; }

private:
    bool Fill();
    // While the capture is still written: whether the file holds more than
    // has been read, so that a read is only made for new bytes.
    bool HasGrown() const;
    // What is read from: the bytes held elsewhere, or the buffer filled
    // from the file.
    std::string_view Data() const { return inMemory_ ? bytes_ : std::string_view(buffer_.data(), filled_); }

    UniqueFile file_;
    std::string buffer_;  // its first filled_ bytes read from the file
    size_t filled_ = 0;
    uint64_t offset_ = 0;  // bytes read from the file so far
    std::string_view bytes_;
    bool inMemory_ = false;
    size_t next_ = 0;
    bool atEnd_ = false;
    bool growing_ = false;
    std::string_view lastLine_;  // inside buffer_
    bool lastLineAscii_ = true;
    bool failed_ = false;
};

// Reads a capture into memory while the tool still writes it, a piece at a
// time, each read taking what was written since the last.
class CaptureFollower {
public:
    // False when the file cannot be opened.
    bool Open(const wchar_t* path);
    // Appends what was written since the last read to `bytes`; false when a
    // read failed. Throws std::bad_alloc when `bytes` cannot grow.
    bool ReadMore(std::string& bytes);

private:
    UniqueFile file_;
    uint64_t offset_ = 0;  // bytes read so far
};

// Decodes bytes in the user's default ANSI code page. `ascii` says the
// bytes are known to be all below 0x80.
std::wstring DecodeCaptureText(std::string_view bytes);
void DecodeCaptureText(std::string_view bytes, std::wstring& text, bool ascii = false);

}  // namespace quarn
