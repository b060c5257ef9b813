// One run of the tool: which file is started, where its two output streams
// go, what it inherits, and which failed starts are worth trying again.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "bridge/child_process.h"
#include "bridge/tool_run.h"
#include "plugin/unique_handles.h"
#include "tests/support/built_files.h"
#include "tests/support/temp_folder.h"

namespace quarn {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// Errors about the file's name, path, image format, folder or the call's parameters are expected
// to repeat on a second try, so they count as lasting. Access, sharing, memory and resource errors
// may pass, as when a scanner lets go of the file, so they do not.
TEST(StartFailures, OnlyThoseThatCannotGetBetterAreFinal) {
    const struct {
        DWORD error;
        bool lasting;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, true},        {ERROR_PATH_NOT_FOUND, true},
        {ERROR_INVALID_NAME, true},          {ERROR_BAD_PATHNAME, true},
        {ERROR_BAD_EXE_FORMAT, true},        {ERROR_DIRECTORY, true},
        {ERROR_INVALID_PARAMETER, true},     {ERROR_INTERNAL_ERROR, false},  // shared pages not mapped
        {ERROR_ACCESS_DENIED, false},        {ERROR_SHARING_VIOLATION, false},  // a scanner holds the file
        {ERROR_NOT_ENOUGH_MEMORY, false},    {ERROR_NO_SYSTEM_RESOURCES, false},
        {ERROR_COMMITMENT_LIMIT, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.lasting, IsLastingStartFailure(c.error)) << c.error;
}

class ToolRunTest : public testing::Test {
protected:
    void SetUp() override {
        // The built program is copied in as tar.exe beside files named after the archive and the
        // "tf" command. The test below expects the run to give "out" on standard output, "err" on
        // standard error and exit code 3, which is what these files hold.
        ASSERT_TRUE(::CopyFileW(test::WindowsPathOfBuiltFile(TAR_DOUBLE_EXE).c_str(), tool.c_str(), FALSE));
        WriteFileBytes(tools / L"x.7z.tf", "out\r\n");
        WriteFileBytes(tools / L"x.7z.tf.err", "err\r\n");
        WriteFileBytes(tools / L"x.7z.exit", "3");
    }

    // A capture as the plug-in makes it: not inheritable.
    UniqueFile Capture(const std::wstring& path) const {
        return UniqueFile(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    // A failed query counts as not inheritable, so only a confirmed inherit flag makes this true.
    static bool Inheritable(HANDLE handle) {
        DWORD flags = 0;
        return ::GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT);
    }

    test::TempFolder tools;
    std::wstring tool = tools / L"tar.exe";
    std::wstring command = tool + L" tf \"x.7z\"";
};

TEST_F(ToolRunTest, EachStreamGoesWhereItIsSentAndStaysUninheritable) {
    const struct {
        const char* what;
        bool errors;  // standard error has a capture
        bool merged;  // the same one as standard output
        const char* output;
        const char* error;
    } cases[] = {
        {"errors discarded", false, false, "out\r\n", ""},
        {"errors merged", true, true, "out\r\nerr\r\n", ""},
        {"errors apart", true, false, "out\r\n", "err\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring outputPath = tools / L"out.txt";
        // err.txt is deleted before each case, so a case that gives standard error no file of its
        // own reads it back as empty rather than as an earlier case's.
        const std::wstring errorPath = tools / L"err.txt";
        ::DeleteFileW(errorPath.c_str());
        DWORD exitCode = 0;
        {
            // The captures close when this block ends, so the files are read back only after every
            // write handle is gone.
            UniqueFile output = Capture(outputPath);
            UniqueFile errors = c.errors && !c.merged ? Capture(errorPath) : UniqueFile();
            // A null handle discards the tool's messages; passing the output handle twice puts
            // "err" after "out" in one file.
            HANDLE errorHandle = !c.errors ? nullptr : c.merged ? output.get() : errors.get();
            ASSERT_EQ(ToolRun::Ended, RunTool(tool, command, output.get(), errorHandle, &exitCode));
            EXPECT_FALSE(Inheritable(output.get())) << "a child started later would keep the capture open";
            if (errors) {
                EXPECT_FALSE(Inheritable(errors.get()));
            }
        }
        EXPECT_EQ(3u, exitCode);
        EXPECT_EQ(c.output, ReadFileBytes(outputPath));
        EXPECT_EQ(c.error, ReadFileBytes(errorPath));
    }
}

}  // namespace
}  // namespace quarn
