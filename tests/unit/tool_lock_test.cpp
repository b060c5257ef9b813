// The tool-run lock: one lock per work folder, however its path is spelled.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "bridge/tool_arguments.h"
#include "bridge/tool_lock.h"
#include "plugin/unique_handles.h"
#include "tests/support/temp_folder.h"

namespace quarn {
namespace {

// Two processes whose TEMP names one folder differently (the short form in
// one, the long form in another, another case, a trailing backslash) write
// the same capture files, so they must take the same lock.
TEST(ToolRunLock, EverySpellingOfOneFolderSharesOneLock) {
    test::TempFolder root;
    const std::wstring parent = root / L"Temporary Files";
    const std::wstring work = parent + L"\\quarn work";
    ASSERT_TRUE(::CreateDirectoryW(parent.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));
    const std::wstring shortForm = ShortPathOf(work);
    std::wstring upper = work;
    ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));

    UniqueHandle held(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread holder([&] {
        ToolRunLock lock(work.c_str());
        ::SetEvent(held.get());
        ::WaitForSingleObject(release.get(), INFINITE);
    });
    ::WaitForSingleObject(held.get(), INFINITE);

    if (shortForm.empty() || shortForm == work) {
        ADD_FAILURE() << "the volume gives no short form of " << test::Utf8(work);
    } else {
        EXPECT_FALSE(ToolRunLock::IsFree(shortForm.c_str())) << test::Utf8(shortForm);
        EXPECT_FALSE(ToolRunLock::IsFree((shortForm + L"\\").c_str()));
    }
    for (const std::wstring& spelling : {work, upper, work + L"\\", parent + L"\\.\\quarn work",
                                         parent + L"\\..\\Temporary Files\\quarn work"}) {
        EXPECT_FALSE(ToolRunLock::IsFree(spelling.c_str())) << test::Utf8(spelling);
    }
    EXPECT_TRUE(ToolRunLock::IsFree(parent.c_str())) << "another folder has a lock of its own";

    ::SetEvent(release.get());
    holder.join();
    EXPECT_TRUE(ToolRunLock::IsFree(shortForm.c_str()));
}

}  // namespace
}  // namespace quarn
