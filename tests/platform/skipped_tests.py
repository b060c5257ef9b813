#!/usr/bin/env python3
"""Prints one line per skipped GoogleTest test of a ctest log
(Testing/Temporary/LastTest.log): "<ctest test> <Suite.Name> (<reason>)".
./run sums them up in one line, so that a skip is seen, never taken for a
pass."""
import re
import sys


def skipped_in(log):
    test = None
    running = None
    reason = None
    for line in log.splitlines():
        started = re.match(r'^\d+/\d+ Test: (.+)$', line)
        if started:
            test = started.group(1).strip()
            continue
        run = re.match(r'^\[ RUN      \] (\S+)', line)
        if run:
            running, reason = run.group(1), None
            continue
        if running and reason is None and re.search(r': Skipped$', line):
            reason = []
            continue
        done = re.match(r'^\[  SKIPPED \] (\S+) \(', line)
        if done and done.group(1) == running:
            parts = (reason or [])
            if '\0' in parts:
                parts = parts[:parts.index('\0')]
            why = ' '.join(part.strip() for part in parts if part.strip())
            yield f'{test} {running} ({why or "no reason given"})'
            running, reason = None, None
            continue
        if line.startswith('[       OK ]') or line.startswith('[  FAILED  ]'):
            running, reason = None, None
            continue
        if reason is not None and not line.startswith('Google Test trace:'):
            reason.append(line)
        elif reason is not None:
            reason.append('\0')


def main():
    with open(sys.argv[1], encoding='utf-8', errors='replace') as log:
        for line in skipped_in(log.read()):
            print(line)


if __name__ == '__main__':
    main()
