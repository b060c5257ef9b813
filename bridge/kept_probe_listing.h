// The verbose listing the support probe made of the last file it was asked
// about, kept in memory when the tool recognised the file: a host asks
// whether a file is supported and then for its listing, and the listing of
// that same, unchanged archive then needs only the name listing. Kept in
// this process's memory, not in the shared work folder, where another
// process could change it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/archive_identity.h"
#include <windows.h>

namespace quarn {

// A verbose listing larger than this is not kept: the listing runs it again.
constexpr size_t kKeptProbeListingBytes = 16 * 1024 * 1024;

// What the listing was made with and from (the archive's volume included),
// and the capture as the tool wrote it.
struct ProbeListing {
    std::wstring toolPath;
    int32_t sizeLimit = 0;
    ArchiveIdentity identity;
    std::string verboseBytes;

    // Made with this tool and size limit from a file of this index and
    // state; whether that file lay on the archive's volume is left to the
    // taker (identity.volumeSerial).
    bool Describes(std::wstring_view tool, int32_t limit, const ArchiveIdentity& state) const {
        return tool == toolPath && limit == sizeLimit && state.IsStill(identity);
    }
};

// One listing at a time, behind one lock: every probe replaces it, and it
// is handed out once. The lock is a slim reader/writer lock: a critical
// section gets a semaphore of its own the first time two threads meet at it,
// at whatever moment that happens, and keeps it, which a host counting its
// handles sees grow.
class KeptProbeListing {
public:
    KeptProbeListing() noexcept = default;
    KeptProbeListing(const KeptProbeListing&) = delete;
    KeptProbeListing& operator=(const KeptProbeListing&) = delete;

    // Keeps `listing` (null: nothing) in place of what was kept.
    void Keep(std::unique_ptr<ProbeListing> listing) noexcept;

    // The kept listing when it was made with this tool and size limit from
    // a file of this index and state, and kept no longer; null otherwise. A
    // listing of another archive leaves it kept for the one it was made
    // for, which another thread may be about to list.
    std::unique_ptr<ProbeListing> Take(std::wstring_view toolPath, int32_t sizeLimit,
                                       const ArchiveIdentity& state) noexcept;

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    std::unique_ptr<ProbeListing> kept_;
};

// The one of the module, built before the first export call and torn down
// at unload.
extern KeptProbeListing keptProbeListing;

}  // namespace quarn
