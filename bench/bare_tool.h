// The archive tool run the way a program using it directly would: the same
// hidden start and the same capture files as the plug-in's runs, and nothing
// more, so that the difference to the plug-in is the plug-in's own work.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace quarn::bench {

class BareTool {
public:
    // `workFolder` (created) receives the captures and extracted entries.
    BareTool(std::wstring toolPath, std::wstring workFolder);

    // One verbose and one name listing, each into a capture file, the
    // verbose run's standard error into one of its own; the captures are
    // deleted afterwards, as the plug-in deletes its own.
    bool List(const std::wstring& archive);

    // One extraction of `member` into the work folder, read into a local
    // memory block and deleted, as the plug-in hands an entry to a host.
    // `bytes`, when given, receives the content.
    bool Extract(const std::wstring& archive, const std::wstring& member, std::string* bytes = nullptr);

    // The archive's file names (folders left out) in listing order: the
    // entries the plug-in numbers 0, 1, ... (every benchmark file has bytes).
    std::vector<std::wstring> FileNames(const std::wstring& archive);

private:
    bool Run(const std::wstring& commandLine, const std::wstring& output, const std::wstring& errors);

    std::wstring toolPath_;
    std::wstring workFolder_;
};

}  // namespace quarn::bench
