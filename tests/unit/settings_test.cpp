// quarn.ini: defaults, each key, bounds, and edits seen at the next read.
#include <gtest/gtest.h>

#include <string>

#include "bridge/settings.h"
#include "tests/support/temp_folder.h"

namespace quarn {
namespace {

using test::TempFolder;
using test::WriteFileBytes;

// Uses the two-argument ReadToolPath, expects it to succeed, and returns the buffer it filled.
std::wstring ToolPath(const std::wstring& settingsFile) {
    wchar_t path[kPathUnits];
    EXPECT_TRUE(ReadToolPath(settingsFile.c_str(), path));
    return path;
}

// The result of ReadExtensionFilter is not checked; only the text it leaves in the buffer is
// returned.
std::wstring Filter(const std::wstring& settingsFile) {
    wchar_t filter[kPathUnits];
    ReadExtensionFilter(settingsFile.c_str(), filter);
    return filter;
}

// With no file at all, every key takes its default: the system tar path, 64 << 20 = 67108864
// bytes, "*.7z;*.rar" and no folder parts.
TEST(Settings, DefaultsWithoutAFile) {
    TempFolder folder;
    std::wstring missing = folder / L"quarn.ini";
    EXPECT_EQ(L"C:\\Windows\\System32\\tar.exe", ToolPath(missing));
    EXPECT_EQ(64 << 20, ReadSizeLimit(missing.c_str()));
    EXPECT_EQ(L"*.7z;*.rar", Filter(missing));
    EXPECT_FALSE(ReadFolderSetting(missing.c_str()));
}

// The keys are read only from [UserSetting], so a "dir" under [Other] changes nothing.
TEST(Settings, DefaultsForAFileWithoutTheKeys) {
    TempFolder folder;
    std::wstring file = folder / L"quarn.ini";
    WriteFileBytes(file, "[Other]\r\ndir=D:\\x\r\n");
    EXPECT_EQ(L"C:\\Windows\\System32\\tar.exe", ToolPath(file));
    EXPECT_EQ(64 << 20, ReadSizeLimit(file.c_str()));
    EXPECT_EQ(L"*.7z;*.rar", Filter(file));
}

// The folder is joined to "tar.exe" with exactly one backslash, whether or not the value already
// ends in one.
TEST(Settings, ToolFolderWithOrWithoutTrailingBackslash) {
    TempFolder folder;
    std::wstring file = folder / L"quarn.ini";
    for (const char* dir : {"D:\\tools", "D:\\tools\\"}) {
        WriteFileBytes(file, std::string("[UserSetting]\r\ndir=") + dir + "\r\n");
        EXPECT_EQ(L"D:\\tools\\tar.exe", ToolPath(file)) << dir;
    }
}

// A path that is not absolute would be resolved by the process start against
// the host's current folder, where a planted tar.exe would run. The plug-in's
// folder here is the settings file's.
TEST(Settings, ToolPathIsAlwaysAbsoluteAndNeverFromTheCurrentFolder) {
    // pluginDrive is the first two characters of the temporary path, its drive. In the cases, a
    // relative value is resolved against the folder passed as the plug-in folder, with "." and
    // ".." collapsed. A root-relative value takes the plug-in's drive, forward slashes become
    // backslashes, and a UNC path is kept. An empty or blank value falls back to the system tool.
    TempFolder folder;
    const std::wstring file = folder / L"quarn.ini";
    const std::wstring pluginDrive = folder.path().substr(0, 2);
    struct Case {
        const char* dir;
        std::wstring toolPath;  // empty: refused
    } cases[] = {
        {"", L"C:\\Windows\\System32\\tar.exe"},
        {"   ", L"C:\\Windows\\System32\\tar.exe"},
        {"tools", folder / L"tools\\tar.exe"},
        {".\\tools\\", folder / L"tools\\tar.exe"},
        {"tools\\..\\bin", folder / L"bin\\tar.exe"},
        {"\\tools", pluginDrive + L"\\tools\\tar.exe"},
        {"D:/tools", L"D:\\tools\\tar.exe"},
        {"\\\\server\\share\\tools", L"\\\\server\\share\\tools\\tar.exe"},
        {"C:tools", L""},  // the current folder of drive C, whichever that is
    };
    for (const Case& c : cases) {
        WriteFileBytes(file, std::string("[UserSetting]\r\ndir=") + c.dir + "\r\n");
        wchar_t path[kPathUnits];
        EXPECT_EQ(!c.toolPath.empty(), ReadToolPath(file.c_str(), folder.path().c_str(), path)) << c.dir;
        EXPECT_EQ(c.toolPath, path) << c.dir;
    }
    // Without a plug-in folder of its own, a relative value names no folder.
    wchar_t toolFolder[kPathUnits];
    // An empty, relative or drive-relative plug-in folder gives nothing to resolve against. The
    // call fails and leaves the output empty.
    for (const wchar_t* pluginFolder : {L"", L"plugins", L"C:plugins"}) {
        EXPECT_FALSE(ToolFolderFromSetting(L"tools", pluginFolder, toolFolder)) << test::Utf8(pluginFolder);
        EXPECT_EQ(L'\0', toolFolder[0]);
    }
}

// The second value is "C:\\" plus 252 characters, 255 units, and joining it with "\\tar.exe" adds
// 8 more. A too-long value fails and leaves an empty path, with no shortened path returned.
TEST(Settings, ToolFolderTooLongIsRefusedNotCut) {
    TempFolder folder;
    std::wstring file = folder / L"quarn.ini";
    wchar_t path[kPathUnits];
    WriteFileBytes(file, "[UserSetting]\r\ndir=C:\\" + std::string(300, 'd') + "\r\n");
    EXPECT_FALSE(ReadToolPath(file.c_str(), path));
    EXPECT_EQ(L'\0', path[0]);
    // Fits alone, but not once joined with the program's name.
    WriteFileBytes(file, "[UserSetting]\r\ndir=C:\\" + std::string(252, 'd') + "\r\n");
    EXPECT_FALSE(ReadToolPath(file.c_str(), path));
}

// The value is in mebibytes and shifted left by 20. It is capped at 2047, so 2048, 4096 and
// overflowing input all give 2146435072, below 2^31. Negative, empty and non-numeric values give
// 0, which admits nothing. Leading digits are read, so " 16" and "8MB" work.
TEST(Settings, SizeLimitInMebibytesWithinSoundBounds) {
    TempFolder folder;
    std::wstring file = folder / L"quarn.ini";
    const struct {
        const char* value;
        int32_t limit;
    } cases[] = {
        {"1", 1 << 20},     {"0", 0},           {"2047", 2047 << 20}, {"2048", 2047 << 20},
        {"4096", 2047 << 20}, {"99999999999", 2047 << 20}, {"-1", 0}, {"-4096", 0},
        {" 16", 16 << 20},  {"", 0},            {"abc", 0},           {"8MB", 8 << 20},
    };
    for (const auto& c : cases) {
        WriteFileBytes(file, std::string("[UserSetting]\r\nmaxMB=") + c.value + "\r\n");
        EXPECT_EQ(c.limit, ReadSizeLimit(file.c_str())) << "maxMB=" << c.value;
    }
}

// Only the exact value 1 turns folder parts on, after spaces around key and value are dropped, and
// the key matches in any case. "01", "1x", "2" and "yes" do not, and neither does a "path" outside
// [UserSetting].
TEST(Settings, FolderPartsOnlyForTheValueOne) {
    TempFolder folder;
    std::wstring file = folder / L"quarn.ini";
    const struct {
        const char* text;
        bool withFolders;
    } cases[] = {
        {"path=1", true},   {"path = 1 ", true},  {"PATH=1", true},  {"path=0", false},
        {"path=", false},   {"path=2", false},    {"path=01", false}, {"path=1x", false},
        {"path=yes", false}, {"path=-1", false},  {"maxMB=1", false},
    };
    for (const auto& c : cases) {
        WriteFileBytes(file, std::string("[UserSetting]\r\n") + c.text + "\r\n");
        EXPECT_EQ(c.withFolders, ReadFolderSetting(file.c_str())) << c.text;
    }
    WriteFileBytes(file, "[Other]\r\npath=1\r\n");
    EXPECT_FALSE(ReadFolderSetting(file.c_str())) << "another section";
}

// Each comma becomes one semicolon with nothing merged, so ",," gives ";;" beside the existing
// ";". An empty value stays empty instead of falling back to the default.
TEST(Settings, FilterTurnsCommasIntoSemicolons) {
    TempFolder folder;
    std::wstring file = folder / L"quarn.ini";
    const struct {
        const char* value;
        const wchar_t* filter;
    } cases[] = {
        {"*.zip,*.cab,*.tar", L"*.zip;*.cab;*.tar"},
        {"*.zip", L"*.zip"},
        {"*.7z;*.rar,,*.zip", L"*.7z;*.rar;;*.zip"},
        {"", L""},
    };
    for (const auto& c : cases) {
        WriteFileBytes(file, std::string("[UserSetting]\r\next=") + c.value + "\r\n");
        EXPECT_EQ(c.filter, Filter(file)) << "ext=" << c.value;
    }
}

// Nothing is cached between reads, so rewriting the file changes all three results at the next
// call.
TEST(Settings, EditsAreSeenAtTheNextRead) {
    TempFolder folder;
    std::wstring file = folder / L"quarn.ini";
    WriteFileBytes(file, "[UserSetting]\r\nmaxMB=1\r\ndir=E:\\a\r\n");
    EXPECT_EQ(1 << 20, ReadSizeLimit(file.c_str()));
    EXPECT_EQ(L"E:\\a\\tar.exe", ToolPath(file));
    EXPECT_FALSE(ReadFolderSetting(file.c_str()));
    WriteFileBytes(file, "[UserSetting]\r\nmaxMB=2\r\ndir=E:\\b\r\npath=1\r\n");
    EXPECT_EQ(2 << 20, ReadSizeLimit(file.c_str()));
    EXPECT_TRUE(ReadFolderSetting(file.c_str()));
    EXPECT_EQ(L"E:\\b\\tar.exe", ToolPath(file));
}

// Without "dir", the system's tool when it is there, else the one beside the
// plug-in; with neither, the system's path, which then fails to start as a
// missing tool does.
TEST(Settings, DefaultToolIsTheSystemsThenTheOneBesideThePlugIn) {
    // Each case builds a fresh root with a System32 folder and a plug-in folder, and writes a
    // tar.exe file into whichever ones the case calls for.
    const struct {
        const char* what;
        bool inSystem;
        bool beside;
        const wchar_t* chosen;  // "system" or "beside"
    } cases[] = {
        {"both", true, true, L"system"},
        {"only the system's", true, false, L"system"},
        {"only the one beside the plug-in", false, true, L"beside"},
        {"neither", false, false, L"system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        const std::wstring system = root / L"System32";
        const std::wstring beside = root / L"viewer plugins";
        ::CreateDirectoryW(system.c_str(), nullptr);
        ::CreateDirectoryW(beside.c_str(), nullptr);
        if (c.inSystem) WriteFileBytes(system + L"\\tar.exe", "MZ");
        if (c.beside) WriteFileBytes(beside + L"\\tar.exe", "MZ");
        wchar_t path[kPathUnits];
        DefaultToolPath(system.c_str(), beside.c_str(), path);
        // The expected path is built from the folder the case names.
        EXPECT_EQ((std::wstring(c.chosen) == L"system" ? system : beside) + L"\\tar.exe", path);
    }
    // A folder named tar.exe is no tool; no module folder at all.
    TempFolder root;
    ::CreateDirectoryW((root / L"tar.exe").c_str(), nullptr);
    wchar_t path[kPathUnits];
    // A folder named tar.exe beside the plug-in does not count, so the system path is chosen; the
    // same happens when no plug-in folder is given.
    DefaultToolPath(L"C:\\nowhere", root.path().c_str(), path);
    EXPECT_EQ(L"C:\\nowhere\\tar.exe", std::wstring(path));
    DefaultToolPath(L"C:\\nowhere", nullptr, path);
    EXPECT_EQ(L"C:\\nowhere\\tar.exe", std::wstring(path));
}

TEST(Settings, SettingsFileIsNamedAfterTheModule) {
    // No module recorded: the file beside the running program, ".exe" -> ".ini".
    wchar_t path[kPathUnits];
    // With no module recorded, the path comes from the running test program, so it must end in
    // ".ini" and contain "settings_test".
    ASSERT_TRUE(SettingsFilePath(path));
    std::wstring text = path;
    ASSERT_GT(text.size(), 4u);
    EXPECT_EQ(L".ini", text.substr(text.size() - 4));
    EXPECT_NE(std::wstring::npos, text.find(L"settings_test"));
}

}  // namespace
}  // namespace quarn
