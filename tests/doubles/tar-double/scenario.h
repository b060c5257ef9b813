// What the double is to do for one archive: files beside it named after the
// archive's file name A, as A.tf, A.tvf, A.tf.err, A.tvf.err, A.exit,
// A.delay (or A.tf.delay, A.tvf.delay, A.xf.delay for one kind of run),
// A.pace, A.gate and the folder A.xf holding the members to extract.
#pragma once

#include <string>

namespace quarn {

class Scenario {
public:
    // `folder` holds the scenario files; `archiveArgument` is the archive as
    // the command line named it: only its last component counts.
    Scenario(std::wstring folder, const std::wstring& archiveArgument);

    // False when no scenario file exists for the archive at all.
    bool Exists() const;

    // The path of the scenario file A.`suffix`.
    std::wstring PathOf(const wchar_t* suffix) const;

    // The bytes of A.`suffix` exactly as stored; empty when there is none.
    std::string Bytes(const wchar_t* suffix) const;

    // A.exit, 0 without one.
    int ExitCode() const;

    // A.`mode`.delay in milliseconds ("tf", "tvf" or "xf"), else A.delay,
    // 0 without either.
    unsigned DelayMilliseconds(const wchar_t* mode) const;

    // A.pace in bytes, 0 without one.
    size_t PaceBytes() const;

    // A.gate: the name N of a pair of events. A run sets "N-running", then
    // waits until "N-go" is set, so that a test can act while a run is
    // surely under way. Empty without one.
    std::wstring GateName() const;

private:
    std::wstring folder_;
    std::wstring key_;
};

}  // namespace quarn
