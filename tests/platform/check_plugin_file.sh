#!/usr/bin/env bash
# Checks a built plug-in without running it: a DLL of the expected format
# that imports only system DLLs and exports exactly the ten functions of the
# interface by their undecorated names.
#
#   check_plugin_file.sh OBJDUMP PLUGIN FORMAT     (FORMAT: pei-i386 or pei-x86-64)
set -euo pipefail

objdump=$1 plugin=$2 format=$3
failures=0
fail() { echo "check_plugin_file: $plugin: $*" >&2; failures=$((failures + 1)); }

headers=$("$objdump" -p "$plugin")

actual_format=$(sed -n 's/.*file format \(.*\)$/\1/p' <<<"$headers" | head -n 1)
[ "$actual_format" = "$format" ] || fail "file format is '$actual_format', not $format"

# IMAGE_FILE_DLL in the file header's characteristics.
characteristics=$(sed -n 's/^Characteristics[[:space:]]*0x\([0-9a-fA-F]*\)$/\1/p' <<<"$headers" | head -n 1)
if [ -z "$characteristics" ] || (( (16#$characteristics & 0x2000) == 0 )); then
  fail "is not a DLL (characteristics 0x$characteristics)"
fi

# The runtime is linked in: a viewer's folder holds no mingw DLLs.
system_dlls=" kernel32.dll msvcrt.dll shlwapi.dll user32.dll shell32.dll advapi32.dll ntdll.dll "
while read -r dll; do
  [[ $system_dlls == *" ${dll,,} "* ]] || fail "imports $dll, which is not a system DLL"
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")

expected_exports="GetArchiveInfo GetArchiveInfoW GetFile GetFileInfo GetFileInfoW GetFileW GetPluginInfo GetPluginInfoW IsSupported IsSupportedW"
actual_exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' <<<"$headers" \
  | sort | tr '\n' ' ' | sed 's/ $//')
[ "$actual_exports" = "$expected_exports" ] || fail "exports '$actual_exports', not '$expected_exports'"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "$plugin: $format DLL, system imports only, the ten exports"
