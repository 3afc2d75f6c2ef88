#!/usr/bin/env python3
"""Every child process starts through the platform's helper (platform/system/ChildProcess), over posix_spawn,
which the thread checker follows. A QProcess, fork + exec, system() or popen() start in the program or its
tests would blind it (a race in a thread alive at the start is no longer reported and the run passes), so
none may appear outside the helper and bench/.

A test may fork to run its own code in a second process (a writer killed at a system call, a lock held by
another process) when the child execs nothing: such a line says so with the mark "fork without exec:" and why.

    check-children.py [SOURCE-ROOT]      exits 1 and names every offending line
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
FOLDERS = ["app", "core", "db", "Devices", "grid", "journal", "platform", "report", "tools", "tests"]
HELPER = {"platform/system/ChildProcess.cpp"}
SUFFIXES = (".cpp", ".h", ".hpp", ".cc")

# What starts a program, or forks a process that may.
STARTS = [
    ("QProcess", re.compile(r"\bQProcess\b")),
    ("exec", re.compile(r"(?<![\w.>])(?:::)?exec(?:l|lp|le|v|vp|vpe|ve)\s*\(")),
    ("system()", re.compile(r"(?<![\w.>])(?:::|std::)?system\s*\(")),
    ("popen()", re.compile(r"(?<![\w.>])(?:::)?popen\s*\(")),
    ("posix_spawn", re.compile(r"(?<![\w.>])(?:::)?posix_spawnp?\s*\(")),
    ("clone()", re.compile(r"(?<![\w.>])(?:::)?clone3?\s*\(")),
]
FORK = re.compile(r"(?<![\w.>])(?:::)?v?fork\s*\(")
MARK = "fork without exec:"


def code_of(line):
    """The line without its comment and string literals (a text that names a call starts nothing)."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    cut = line.find("//")
    return line if cut < 0 else line[:cut]


def check_file(rel, text):
    found = []
    lines = text.splitlines()
    in_block = False
    for number, line in enumerate(lines, 1):
        code = line
        if in_block:
            end = code.find("*/")
            if end < 0:
                continue
            code = code[end + 2:]
            in_block = False
        while "/*" in code:
            start = code.find("/*")
            end = code.find("*/", start + 2)
            if end < 0:
                code = code[:start]
                in_block = True
                break
            code = code[:start] + code[end + 2:]
        code = code_of(code)
        if rel not in HELPER:
            for what, pattern in STARTS:
                if pattern.search(code):
                    found.append(f"{rel}:{number}: {what} starts a child outside the helper: {line.strip()}")
        if FORK.search(code):
            marked = MARK in line or (number > 1 and MARK in lines[number - 2])
            if not marked:
                found.append(f"{rel}:{number}: fork outside the helper without the mark '{MARK}': {line.strip()}")
    return found


def main():
    found = []
    checked = 0
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(ROOT, folder)):
            dirs[:] = [d for d in dirs if not d.startswith("build")]
            for name in files:
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(base, name)
                rel = os.path.relpath(path, ROOT).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    found += check_file(rel, f.read())
                checked += 1
    if checked == 0:
        print(f"no sources under {ROOT}")
        return 1
    for line in found:
        print(line)
    print(f"{checked} files checked, {len(found)} child starts outside the helper")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
