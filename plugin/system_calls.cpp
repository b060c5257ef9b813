#include "plugin/system_calls.h"

namespace quarn {
namespace {

// Made on first use, so that no other static object of the module can reach
// it before it is filled.
SystemCalls& Table() {
    static SystemCalls calls = RealSystemCalls();
    return calls;
}

}  // namespace

SystemCalls RealSystemCalls() {
    return {&::LocalAlloc,     &::LocalFree,           &::CreateFileW, &::ReadFile, &::WriteFile, &::DeleteFileW,
            &::CreateProcessW, &::WaitForSingleObject, &::Sleep,     &::GetShortPathNameW, &::GetFileInformationByHandle};
}

const SystemCalls& System() { return Table(); }

SystemCalls ReplaceSystemCalls(const SystemCalls& calls) {
    SystemCalls previous = Table();
    Table() = calls;
    return previous;
}

}  // namespace quarn
