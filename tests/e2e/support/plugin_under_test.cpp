/*
 * Gives each end-to-end test its own copy of the built plug-in. The constructor may first point
 * TMP and TEMP into the fixture's root, then sets up the tool double, copies the plug-in into a
 * plug-in folder, writes quarn.ini and loads the copy. Setup failures collect in setupError_ and
 * load failures in loadError_; error() joins them, so loaded() stays false while either holds
 * text. Load requires the eight query exports and takes GetFile and GetFileW only when present,
 * and Unload clears the table with the module.
 */
#include "tests/e2e/support/plugin_under_test.h"

#include <algorithm>
#include <type_traits>

#include "plugin/unique_handles.h"
#include "tests/e2e/support/build_outputs.h"
#include "tests/support/folder_contents.h"

namespace quarn::e2e {
namespace {

using test::Utf8;

// Reads the thread's last-error code when this runs, so it reports whichever API call last set it.
std::string LastErrorText(const char* what) {
    return std::string(what) + " (error " + std::to_string(::GetLastError()) + ")";
}

template <typename Proc>
Proc ExportNamed(HMODULE module, const char* name) {
    // GetProcAddress gives null for a name the module lacks; Load turns that into a message.
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace

// %TMP% and %TEMP% both, since either may be the one the system reads first.
class PluginUnderTest::TemporaryFolderRedirect {
public:
    explicit TemporaryFolderRedirect(const std::wstring& folder) : tmp_(L"TMP", folder), temp_(L"TEMP", folder) {}

private:
    ScopedEnvironmentVariable tmp_;
    ScopedEnvironmentVariable temp_;
};

PluginUnderTest::PluginUnderTest() : PluginUnderTest(Options{}) {}

PluginUnderTest::PluginUnderTest(const Options& options) {
    // The redirect comes before the tool double and the plug-in load, so both already see the
    // fixture's temporary folder; CreateDirectoryW failing on an existing folder is harmless.
    if (options.privateTemp) {
        const std::wstring temp = root_ / L"temp";
        ::CreateDirectoryW(temp.c_str(), nullptr);
        // Members are destroyed in reverse order, so the old variables come back after the tool
        // double goes and before root_ does.
        temp_ = std::make_unique<TemporaryFolderRedirect>(temp);
    }
    const bool shared = !options.sharedToolFolder.empty();
    tool_ = std::make_unique<ToolDouble>(shared ? options.sharedToolFolder : root_ / L"tool", !shared);
    // Each failed step is appended with "; " and setup goes on, so one fixture reports all of
    // them.
    if (!tool_->ready()) setupError_ += tool_->error() + "; ";

    ::CreateDirectoryW((root_ / L"plugin").c_str(), nullptr);
    ::CreateDirectoryW((root_ / L"archives").c_str(), nullptr);
    if (!::CopyFileW(BuiltPlugin().c_str(), pluginPath().c_str(), FALSE)) {
        setupError_ += LastErrorText(("cannot copy the plug-in from " + Utf8(BuiltPlugin())).c_str()) + "; ";
    }
    // WriteSettings reads tool_->folder() for the default dir, so it must follow the creation of
    // tool_.
    WriteSettings({});
    // The result is not checked here; loaded() and error() carry it.
    Load();
}

PluginUnderTest::~PluginUnderTest() { Unload(); }

std::string PluginUnderTest::error() const { return setupError_ + loadError_; }

bool PluginUnderTest::Load() {
    // While a module is held this returns true without touching exports_ or loadError_.
    if (module_ != nullptr) return true;
    loadError_.clear();
    module_ = ::LoadLibraryW(pluginPath().c_str());
    if (module_ == nullptr) {
        loadError_ = LastErrorText(("LoadLibraryW of " + Utf8(pluginPath()) + " failed").c_str());
        return false;
    }
    // Cleared first so no pointer from an earlier load survives into this one.
    exports_ = PluginExports{};
    // The cast type comes from the slot itself, so each member's declared signature drives its
    // lookup; a missing name leaves the slot null, and the lookups go on so every missing export
    // is named. The module stays loaded even then.
    const auto require = [&](auto& slot, const char* name) {
        slot = ExportNamed<std::remove_reference_t<decltype(slot)>>(module_, name);
        if (slot == nullptr) loadError_ += std::string("export ") + name + " missing; ";
    };
    require(exports_.GetPluginInfo, "GetPluginInfo");
    require(exports_.GetPluginInfoW, "GetPluginInfoW");
    require(exports_.IsSupported, "IsSupported");
    require(exports_.IsSupportedW, "IsSupportedW");
    require(exports_.GetArchiveInfo, "GetArchiveInfo");
    require(exports_.GetArchiveInfoW, "GetArchiveInfoW");
    require(exports_.GetFileInfo, "GetFileInfo");
    require(exports_.GetFileInfoW, "GetFileInfoW");
    // Not required: when absent the slot stays null and no error is recorded.
    exports_.GetFile = ExportNamed<GetFileProc>(module_, "GetFile");
    exports_.GetFileW = ExportNamed<GetFileWProc>(module_, "GetFileW");
    return loadError_.empty();
}

void PluginUnderTest::Unload() {
    if (module_ == nullptr) return;
    ::FreeLibrary(module_);
    module_ = nullptr;
    // Callers then see nulls, never pointers into the freed module; loadError_ is left as it was.
    exports_ = PluginExports{};
}

void PluginUnderTest::WriteSettings(const PluginSettings& settings) const {
    std::wstring text = L"[UserSetting]\r\n";
    // Keys are written as given, so a test can put any text, numbers or not; WriteSettings({})
    // writes only the section line and dir set to the double's folder.
    text += L"dir=" + settings.dir.value_or(tool_->folder()) + L"\r\n";
    if (settings.maxMB) text += L"maxMB=" + *settings.maxMB + L"\r\n";
    if (settings.ext) text += L"ext=" + *settings.ext + L"\r\n";
    if (settings.path) text += L"path=" + *settings.path + L"\r\n";
    WriteSettingsText(text);
}

void PluginUnderTest::WriteSettingsText(const std::wstring& text) const {
    // UTF-16 with its byte-order mark: the profile reader takes any character
    // so, whatever the ANSI code page.
    std::string bytes = "\xFF\xFE";
    // Each UTF-16 unit goes low byte first: L'A' (0x0041) becomes 0x41 0x00. Surrogate pairs pass
    // through as two units.
    for (wchar_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    test::WriteFileBytes(settingsPath(), bytes);
}

std::wstring PluginUnderTest::WriteArchive(const std::wstring& name, const std::string& bytes,
                                           int64_t lastWrite) const {
    const std::wstring path = ArchivePath(name);
    test::WriteFileBytes(path, bytes);
    // A failure to set the time is not reported.
    SetLastWriteTime(path, lastWrite);
    return path;
}

std::wstring PluginUnderTest::OutputFolder() const {
    const std::wstring folder = root_ / L"output";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::wstring PluginUnderTest::WorkFolder() {
    wchar_t temp[MAX_PATH];
    // GetTempPathW returns the length without terminator, or the size it needs when MAX_PATH is
    // too small, so both 0 and anything from MAX_PATH up give an empty result. The path it returns
    // ends in a backslash, so "quarn" joins directly, and it reads TMP and TEMP at each call.
    DWORD length = ::GetTempPathW(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(temp) + L"quarn";
}

std::vector<std::wstring> PluginUnderTest::ExtractionFolderFiles() {
    return test::FilesBelow(WorkFolder() + L"\\quarnx");
}

std::vector<std::wstring> PluginUnderTest::WorkFolderEntries() {
    std::vector<std::wstring> names = test::NamesIn(WorkFolder());
    const DWORD attributes = ::GetFileAttributesW((WorkFolder() + L"\\quarnx").c_str());
    // quarnx is dropped only when it is a real folder, not a reparse point, with no file below it;
    // a file or junction of that name stays listed.
    const bool keptFolders = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                             !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && ExtractionFolderFiles().empty();
    if (keptFolders) names.erase(std::remove(names.begin(), names.end(), L"quarnx"), names.end());
    return names;
}

// previous_ is declared after name_, so it reads the name already moved in.
ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::wstring name, const std::wstring& value)
    : name_(std::move(name)), previous_(EnvironmentVariable(name_)) {
    ::SetEnvironmentVariableW(name_.c_str(), value.c_str());
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    ::SetEnvironmentVariableW(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
}

std::optional<std::wstring> EnvironmentVariable(const std::wstring& name) {
    // With no buffer the call returns the size including the terminator, and the second call the
    // length without it: for "abc", 4 then 3, and resize drops the trailing null.
    DWORD units = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (units == 0) return std::nullopt;
    std::wstring value(units, L'\0');
    units = ::GetEnvironmentVariableW(name.c_str(), &value[0], units);
    value.resize(units);
    return value;
}

FILETIME FileTimeFromUnix(int64_t seconds) {
    // 116444736000000000 is the well-known count of 100 ns ticks from 1601 to 1970. kArchiveTime
    // 1700000000 gives 17000000000000000 + 116444736000000000 = 133444736000000000.
    const uint64_t ticks = static_cast<uint64_t>(seconds * 10000000LL + 116444736000000000LL);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

bool SetLastWriteTime(const std::wstring& path, int64_t seconds) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too; FILE_WRITE_ATTRIBUTES is all
    // SetFileTime needs.
    UniqueFile file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const FILETIME time = FileTimeFromUnix(seconds);
    // The null arguments leave creation and access times as they were; false when the open or the
    // set fails.
    return file && ::SetFileTime(file.get(), nullptr, nullptr, &time);
}

}  // namespace quarn::e2e
