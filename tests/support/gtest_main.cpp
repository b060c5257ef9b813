// The test programs' main. Two things differ from GoogleTest's own:
// - a program whose tests all passed but some skipped exits with
//   kSkippedExitCode, which ctest reports as skipped (SKIP_RETURN_CODE), so
//   a skip is never counted as a pass; a failure still exits with 1;
// - tests of the suite "SecondProcess" are the programs of second processes
//   that other tests start with their own --gtest_filter; a run without a
//   filter leaves them out instead of counting them as skipped.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/skipped_exit_code.h"

namespace {

bool NamesAFilter(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_filter", 14) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const bool filtered = NamesAFilter(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!filtered && GTEST_FLAG_GET(filter) == "*") GTEST_FLAG_SET(filter, "-SecondProcess.*");
    const int result = RUN_ALL_TESTS();
    if (result != 0) return result;
    return ::testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? quarn::test::kSkippedExitCode : 0;
}
