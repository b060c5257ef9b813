// Emptying a folder at unload: depth first, read-only files included,
// protected folders and what leads to them kept, links never followed; the
// tool-run lock held throughout, and no lock taken when the process ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "bridge/tool_lock.h"
#include "bridge/work_directory.h"
#include "cache/listing_cache.h"
#include "module/lifecycle.h"
#include "plugin/unique_handles.h"
#include "tests/support/folder_contents.h"
#include "tests/support/temp_folder.h"

namespace quarn {

struct ListingCacheLockForTest {
    static CriticalSection& Of(ListingCache& cache) { return cache.lock_; }
};

namespace {

using test::Exists;
using test::TempFolder;
using test::WriteFileBytes;

TEST(RemoveTree, RemovesNestedFilesAndFoldersButNotTheFolderItself) {
    TempFolder folder;
    WriteFileBytes(folder / L"quarn.txt", "x");
    WriteFileBytes(folder / L"a\\b\\c\\deep.jpg", "x");
    WriteFileBytes(folder / L"[Author] Title\\001.jpg", "x");
    WriteFileBytes(folder / L"ro.jpg", "x");
    ::SetFileAttributesW((folder / L"ro.jpg").c_str(), FILE_ATTRIBUTE_READONLY);
    ::CreateDirectoryW((folder / L"empty").c_str(), nullptr);

    RemoveTree(folder.path().c_str());

    EXPECT_TRUE(Exists(folder.path()));
    for (const wchar_t* name : {L"quarn.txt", L"a", L"[Author] Title", L"ro.jpg", L"empty"}) {
        EXPECT_FALSE(Exists(folder / name)) << test::Utf8(name);
    }
}

TEST(RemoveTree, KeepsSystemFoldersWithTheirContentsAndParents) {
    TempFolder folder;
    WriteFileBytes(folder / L"keep\\inner\\file.jpg", "x");
    WriteFileBytes(folder / L"keep\\other.jpg", "x");
    WriteFileBytes(folder / L"gone\\file.jpg", "x");
    ASSERT_TRUE(::SetFileAttributesW((folder / L"keep\\inner").c_str(), FILE_ATTRIBUTE_SYSTEM));

    RemoveTree(folder.path().c_str());

    EXPECT_TRUE(Exists(folder / L"keep\\inner\\file.jpg"));
    EXPECT_FALSE(Exists(folder / L"keep\\other.jpg")) << "siblings still go";
    EXPECT_FALSE(Exists(folder / L"gone"));
    ::SetFileAttributesW((folder / L"keep\\inner").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(RemoveTree, MissingFolderIsNoError) {
    TempFolder folder;
    RemoveTree((folder / L"missing").c_str());
    RemoveTree((folder.path() + L"\\" + std::wstring(300, L'x')).c_str());
    EXPECT_TRUE(Exists(folder.path()));
}

std::wstring WorkFolder() {
    wchar_t path[kPathUnits];
    EXPECT_TRUE(WorkDirectory(path));
    return path;
}

TEST(Unload, HoldsTheToolLockUntilTheWorkFolderIsGone) {
    const std::wstring work = WorkFolder();
    const std::wstring many = work + L"\\many";
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) WriteFileBytes(many + L"\\" + std::to_wstring(i) + L".jpg", "x");
    UniqueHandle unloaded(::CreateEventW(nullptr, TRUE, FALSE, nullptr));

    // A run starting while the removal is under way: it waits for the lock,
    // and then finds nothing of the removal left and the folder back. It
    // watches by listing the folder: a handle kept open on it would keep the
    // folder from being removed.
    bool sawRemoval = false;
    bool leftoversUnderTheLock = false;
    bool folderBack = false;
    std::thread run([&] {
        while (!(sawRemoval = test::NamesIn(many).size() < kFiles)) {
            if (::WaitForSingleObject(unloaded.get(), 0) == WAIT_OBJECT_0) return;
        }
        ToolRunLock lock(work.c_str());
        leftoversUnderTheLock = !test::NamesIn(many).empty();
        folderBack = Exists(work);
    });
    CleanUpAtUnload(false);
    ::SetEvent(unloaded.get());
    run.join();

    EXPECT_TRUE(sawRemoval) << "the removal was never seen under way";
    EXPECT_FALSE(leftoversUnderTheLock) << "a run got the lock while the removal was still going on";
    EXPECT_TRUE(folderBack);
    test::RemoveTreeForTest(work);
}

TEST(Unload, AtProcessEndTakesNoLockAndWaitsForNothing) {
    const std::wstring work = WorkFolder();
    WriteFileBytes(work + L"\\quarn.txt", "a run's listing");
    // Threads killed at process end may have owned the cache's lock, and the
    // tool-run lock may be held by any thread or process.
    CriticalSection& cacheLock = ListingCacheLockForTest::Of(listingCache);
    UniqueHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle holding(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread owner([&] {
        CriticalSectionGuard cache(cacheLock);
        ToolRunLock tool(work.c_str());
        ::SetEvent(holding.get());
        ::WaitForSingleObject(release.get(), INFINITE);
    });
    ::WaitForSingleObject(holding.get(), INFINITE);

    // Returns at all: a wait for either lock would never end.
    HandleLoaderNotification(nullptr, DLL_PROCESS_DETACH, true);
    EXPECT_EQ("a run's listing", test::ReadFileBytes(work + L"\\quarn.txt")) << "the run's files stay";

    ::SetEvent(release.get());
    owner.join();
    test::RemoveTreeForTest(work);
}

}  // namespace
}  // namespace quarn
