/*
 * Loads a plug-in module, looks up its exports and calls them in either the narrow or the W form,
 * as chosen at load. Load turns the path into a full one, loads the module and fills a
 * PluginExports table in which an absent export stays null. Has and MissingExports report against
 * the chosen form. The wrappers call through the table with no null check, so an export must be
 * shown present before its wrapper is used. PreparePath builds the HostPath each wrapper takes,
 * and plug-in output comes back as UTF-16 text, Listing records or an owned local block.
 */
#include "tools/spihost/plugin.h"

#include <vector>

#include "tools/spihost/code_page.h"
#include "tools/spihost/output.h"
#include "tools/spihost/text.h"

namespace quarn::spihost {
namespace {

// Large enough for any pattern list a viewer shows.
constexpr int kInfoBufferUnits = 4096;

// Going through void* converts GetProcAddress's generic result to the slot's exact pointer type; a
// name the module does not export leaves the slot null.
template <typename Function>
void Resolve(HMODULE module, const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

PluginExports ResolveExports(HMODULE module) {
    PluginExports exports;
    Resolve(module, "GetPluginInfo", exports.GetPluginInfo);
    Resolve(module, "GetPluginInfoW", exports.GetPluginInfoW);
    Resolve(module, "IsSupported", exports.IsSupported);
    Resolve(module, "IsSupportedW", exports.IsSupportedW);
    Resolve(module, "GetArchiveInfo", exports.GetArchiveInfo);
    Resolve(module, "GetArchiveInfoW", exports.GetArchiveInfoW);
    Resolve(module, "GetFileInfo", exports.GetFileInfo);
    Resolve(module, "GetFileInfoW", exports.GetFileInfoW);
    Resolve(module, "GetFile", exports.GetFile);
    Resolve(module, "GetFileW", exports.GetFileW);
    return exports;
}

// The base names only; MissingExports appends "W" when the wide form is in use.
const char* CallName(Call call) {
    switch (call) {
        case Call::GetPluginInfo: return "GetPluginInfo";
        case Call::IsSupported: return "IsSupported";
        case Call::GetArchiveInfo: return "GetArchiveInfo";
        case Call::GetFileInfo: return "GetFileInfo";
        case Call::GetFile: return "GetFile";
    }
    return "?";
}

// Viewers pass a callback; a plug-in may call it without checking for null.
// Returning zero lets the work go on.
int WINAPI ContinueProgress(int /*done*/, int /*total*/, LONG_PTR /*data*/) { return 0; }

// Every GetFile call gets this same callback, which never asks the plug-in to stop.
SusieProgressCallback ProgressCallback() { return &ContinueProgress; }

}  // namespace

std::optional<Plugin> Plugin::Load(const std::wstring& path, bool narrow, std::string& error) {
    // A full path keeps LoadLibrary from searching, and lets the plug-in's
    // own dependencies resolve beside it.
    const DWORD units = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    // Asked with no buffer, GetFullPathNameW returns the size needed including the terminator. The
    // vector holds at least one unit so that data() is usable even when that first call failed.
    std::vector<wchar_t> full(units > 0 ? units : 1, L'\0');
    if (units == 0 || ::GetFullPathNameW(path.c_str(), units, full.data(), nullptr) == 0) {
        error = "cannot use the path " + Utf8FromWide(path) + ": " + DescribeWindowsError(::GetLastError());
        return std::nullopt;
    }
    UniqueModule module(::LoadLibraryExW(full.data(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module) {
        const DWORD code = ::GetLastError();
        error = "cannot load the plug-in " + Utf8FromWide(full.data()) + ": " + DescribeWindowsError(code);
        // Most often a plug-in of the other width.
        if (code == ERROR_BAD_EXE_FORMAT) {
            // For example, a 64-bit host adds that it loads only 64-bit plug-ins: .sph files.
            error += " (this spihost is " + std::to_string(kHostBits) + "-bit and loads only " +
                     std::to_string(kHostBits) + "-bit plug-ins: " + (kHostBits == 64 ? ".sph" : ".spi") +
                     " files)";
        }
        return std::nullopt;
    }
    const PluginExports exports = ResolveExports(module.get());
    // The Plugin takes over the module handle, so FreeLibrary runs only when the Plugin is
    // destroyed, after its last export call.
    return Plugin(std::move(module), exports, narrow);
}

std::wstring Plugin::LoadedPath() const {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD units = ::GetModuleFileNameW(module_.get(), path.data(), static_cast<DWORD>(path.size()));
        if (units == 0) return {};
        // GetModuleFileNameW fills the whole buffer when the path is cut, so a count below the
        // size means the path is complete. For example, a 300-unit path fills all 260 units, and
        // the retry with 520 units succeeds.
        if (units < path.size()) return std::wstring(path.data(), units);
        path.resize(path.size() * 2);  // cut: try a larger buffer
    }
}

bool Plugin::Has(Call call) const {
    switch (call) {
        case Call::GetPluginInfo:
            return narrow_ ? exports_.GetPluginInfo != nullptr : exports_.GetPluginInfoW != nullptr;
        case Call::IsSupported:
            return narrow_ ? exports_.IsSupported != nullptr : exports_.IsSupportedW != nullptr;
        case Call::GetArchiveInfo:
            return narrow_ ? exports_.GetArchiveInfo != nullptr : exports_.GetArchiveInfoW != nullptr;
        case Call::GetFileInfo:
            return narrow_ ? exports_.GetFileInfo != nullptr : exports_.GetFileInfoW != nullptr;
        case Call::GetFile:
            return narrow_ ? exports_.GetFile != nullptr : exports_.GetFileW != nullptr;
    }
    return false;
}

std::vector<std::string> Plugin::MissingExports(std::initializer_list<Call> needed) const {
    std::vector<std::string> missing;
    for (Call call : needed) {
        // For example, a wide-mode plug-in that lacks GetFileW adds "GetFileW" to the list.
        if (!Has(call)) missing.push_back(std::string(CallName(call)) + (narrow_ ? "" : "W"));
    }
    return missing;
}

bool Plugin::PreparePath(const std::wstring& path, HostPath& out, std::string& error) const {
    out.wide = path;
    out.ansi.clear();
    // In wide mode the ANSI form stays empty, because only the narrow exports read it.
    if (!narrow_) return true;
    if (AnsiFromWide(path, out.ansi)) return true;
    error = "the path " + Utf8FromWide(path) + " has characters outside code page " +
            std::to_string(::GetACP()) + ", so the narrow exports cannot be given it";
    return false;
}

int Plugin::GetPluginInfo(int infono, std::wstring& text) const {
    if (narrow_) {
        // The zero-filled buffer and FieldText's bound keep the read inside these 4096 units even
        // if the plug-in writes nothing or leaves the text unterminated.
        std::vector<char> buffer(kInfoBufferUnits, '\0');
        const int result = exports_.GetPluginInfo(infono, buffer.data(), kInfoBufferUnits);
        text = WideFromAnsi(FieldText(buffer.data(), buffer.size()));
        return result;
    }
    std::vector<wchar_t> buffer(kInfoBufferUnits, L'\0');
    const int result = exports_.GetPluginInfoW(infono, buffer.data(), kInfoBufferUnits);
    text = std::wstring(FieldText(buffer.data(), buffer.size()));
    return result;
}

int Plugin::IsSupported(const HostPath& file, DWORD_PTR dw) const {
    return narrow_ ? exports_.IsSupported(file.ansi.c_str(), dw) : exports_.IsSupportedW(file.wide.c_str(), dw);
}

int Plugin::GetArchiveInfo(const HostPath& archive, Listing& listing, size_t& blockBytes) const {
    listing = Listing();
    blockBytes = 0;
    HLOCAL received = nullptr;
    // Offset and flag are both zero here; the block the plug-in allocates comes back through
    // `received`.
    const int result = narrow_ ? exports_.GetArchiveInfo(archive.ansi.c_str(), 0, 0, &received)
                               : exports_.GetArchiveInfoW(archive.wide.c_str(), 0, 0, &received);
    // Only a successful call hands a block over; whatever a failing plug-in
    // left in the variable may already be freed.
    if (result != 0) return result;
    // The owner is declared before the lock, so the lock is destroyed first: the block is unlocked
    // before LocalFree runs.
    const UniqueLocalBlock block(received);
    // A successful call that still hands back no block returns with an empty listing and
    // blockBytes zero.
    if (!block) return result;
    const LockedLocalBlock bytes(block.get());
    blockBytes = bytes.size();
    // If locking fails, LockedLocalBlock reports size zero, so blockBytes is 0 and the listing
    // stays empty.
    if (bytes.data() == nullptr) return result;
    listing = narrow_ ? ReadNarrowListing(bytes.data(), bytes.size()) : ReadWideListing(bytes.data(), bytes.size());
    return result;
}

int Plugin::GetFileToMemory(const HostPath& archive, ULONG_PTR position, UniqueLocalBlock& block) const {
    block.reset();
    HLOCAL received = nullptr;
    const int result =
        narrow_ ? exports_.GetFile(archive.ansi.c_str(), static_cast<LONG_PTR>(position),
                                   reinterpret_cast<LPSTR>(&received), kOutputToMemory, ProgressCallback(), 0)
                : exports_.GetFileW(archive.wide.c_str(), static_cast<LONG_PTR>(position),
                                    reinterpret_cast<LPWSTR>(&received), kOutputToMemory, ProgressCallback(), 0);
    // Ownership is taken only on success, for the same reason as in GetArchiveInfo.
    if (result == 0) block.reset(received);
    return result;
}

int Plugin::GetFileToFolder(const HostPath& archive, ULONG_PTR position, const HostPath& folder) const {
    if (narrow_) {
        std::string destination = folder.ansi;  // the export takes a writable pointer
        // A flag of zero leaves bit 8 clear, so the destination is read as a folder path rather
        // than as a place to store a block.
        return exports_.GetFile(archive.ansi.c_str(), static_cast<LONG_PTR>(position), destination.data(), 0,
                                ProgressCallback(), 0);
    }
    std::wstring destination = folder.wide;
    return exports_.GetFileW(archive.wide.c_str(), static_cast<LONG_PTR>(position), destination.data(), 0,
                             ProgressCallback(), 0);
}

}  // namespace quarn::spihost
