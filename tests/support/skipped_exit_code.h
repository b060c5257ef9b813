// The exit code of a test program whose tests passed except for some that
// skipped; ctest's SKIP_RETURN_CODE, so ./run can say what was skipped.
#pragma once

namespace quarn::test {
constexpr int kSkippedExitCode = 77;
}
