#include "bridge/kept_probe_listing.h"

#include "plugin/slim_lock.h"

namespace quarn {

KeptProbeListing keptProbeListing;

void KeptProbeListing::Keep(std::unique_ptr<ProbeListing> listing) noexcept {
    // The listing replaced is released after the lock is let go: a thread
    // taking its own need not wait for megabytes to be given back.
    std::unique_ptr<ProbeListing> replaced;
    ExclusiveSlimGuard guard(lock_);
    replaced = std::move(kept_);
    kept_ = std::move(listing);
}

std::unique_ptr<ProbeListing> KeptProbeListing::Take(std::wstring_view toolPath, int32_t sizeLimit,
                                                     const ArchiveIdentity& state) noexcept {
    ExclusiveSlimGuard guard(lock_);
    if (kept_ == nullptr || !kept_->Describes(toolPath, sizeLimit, state)) return nullptr;
    return std::move(kept_);
}

}  // namespace quarn
