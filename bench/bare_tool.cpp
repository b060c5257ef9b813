/*
 * Runs the archive tool directly for the benchmark's bare column. Each public call builds a
 * command line and starts the tool through Run, with its output captured into files in the work
 * folder. It then reads what it needs and deletes those files. List runs a verbose and a name
 * listing, Extract runs one extraction and reads the extracted entry back through a local memory
 * block, and FileNames turns the name listing into file names. The only state is the tool path and
 * the work folder; List and FileNames share the same names.txt capture, so calls on one object run
 * one after another.
 */
#include "bench/bare_tool.h"

#include "bridge/capture_file.h"
#include "bridge/command_lines.h"
#include "bridge/tool_run.h"
#include "plugin/unique_handles.h"

namespace quarn::bench {

// The result is not checked; a folder that already exists is left as it is.
BareTool::BareTool(std::wstring toolPath, std::wstring workFolder)
    : toolPath_(std::move(toolPath)), workFolder_(std::move(workFolder)) {
    ::CreateDirectoryW(workFolder_.c_str(), nullptr);
}

// Succeeds only when every requested capture file could be created and the tool's run reports
// ToolRun::Ended.
bool BareTool::Run(const std::wstring& commandLine, const std::wstring& output, const std::wstring& errors) {
    UniqueFile out = CreateCaptureFile(output.c_str());
    UniqueFile err;
    // An empty `errors` path leaves `err` empty, which the check below skips and RunTool receives
    // as a null error handle.
    if (!errors.empty()) err = CreateCaptureFile(errors.c_str());
    if (!out || (!errors.empty() && !err)) return false;
    // Started exactly as the plug-in starts the tool (no console, NUL as its
    // input), so that the two columns differ by the plug-in's own work alone.
    return RunTool(toolPath_, commandLine, out.get(), err ? err.get() : nullptr) == ToolRun::Ended;
}

bool BareTool::List(const std::wstring& archive) {
    const std::wstring verbose = workFolder_ + L"\\verbose.txt";
    const std::wstring errors = workFolder_ + L"\\errors.txt";
    const std::wstring names = workFolder_ + L"\\names.txt";
    // The && keeps the name listing from running when the verbose one fails. The three deletes run
    // either way, so no capture stays behind after a failure.
    bool ran = Run(VerboseListCommand(toolPath_, archive), verbose, errors) &&
               Run(NameListCommand(toolPath_, archive), names, L"");
    ::DeleteFileW(verbose.c_str());
    ::DeleteFileW(errors.c_str());
    ::DeleteFileW(names.c_str());
    return ran;
}

bool BareTool::Extract(const std::wstring& archive, const std::wstring& member, std::string* bytes) {
    const std::wstring output = workFolder_ + L"\\extraction.txt";
    // The pattern is made from `member` read as a name line, so the tool is asked for that member
    // alone.
    if (!Run(ExtractCommand(toolPath_, archive, workFolder_, MemberPatternFromNameLine(member), true), output, L"")) {
        return false;
    }
    ::DeleteFileW(output.c_str());
    // The tool writes the entry under the work folder at its archive path, with '/' turned into
    // '\\': "pages/p1.jpg" becomes workFolder\pages\p1.jpg.
    std::wstring target = workFolder_ + L"\\" + member;
    for (wchar_t& unit : target) {
        if (unit == L'/') unit = L'\\';
    }
    UniqueFile file(::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    const DWORD size = ::GetFileSize(file.get(), nullptr);
    HLOCAL block = ::LocalAlloc(LMEM_FIXED, size);
    DWORD read = 0;
    // A zero-size file counts as whole without a read, provided the allocation returned a block;
    // otherwise ReadFile must deliver exactly `size` bytes.
    bool whole = block != nullptr && (size == 0 || (::ReadFile(file.get(), block, size, &read, nullptr) && read == size));
    if (whole && bytes != nullptr) bytes->assign(static_cast<const char*>(block), size);
    ::LocalFree(block);
    // The handle is closed before the delete, because a file held open without delete sharing
    // would not be removed.
    file.reset();
    ::DeleteFileW(target.c_str());
    return whole;
}

std::vector<std::wstring> BareTool::FileNames(const std::wstring& archive) {
    const std::wstring names = workFolder_ + L"\\names.txt";
    std::vector<std::wstring> files;
    if (!Run(NameListCommand(toolPath_, archive), names, L"")) return files;
    CaptureReader reader;
    std::wstring line;
    if (reader.Open(names.c_str())) {
        while (reader.ReadLine(line)) {
            // Empty lines and lines ending in '/' (folders) are left out, so positions match the
            // plug-in's file numbering.
            if (!line.empty() && line.back() != L'/') files.push_back(line);
        }
    }
    // Close runs whether or not Open succeeded, and the capture is deleted either way.
    reader.Close();
    ::DeleteFileW(names.c_str());
    return files;
}

}  // namespace quarn::bench
