#!/usr/bin/env bash
# check-children.py over small trees: each way of starting a child outside the helper is refused and named,
# what only looks like one (a comment, a text, a member named system, a marked fork) passes.
#   check_children_cases.sh PATH/TO/check-children.py
set -u
check=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0

# case name, expected exit status, file under the tree, its text
run_case() {
  local name=$1 want=$2 file=$3 text=$4
  rm -rf "$tmp/tree"
  mkdir -p "$tmp/tree/$(dirname "$file")" "$tmp/tree/core"
  printf '%s\n' "int kept;" >"$tmp/tree/core/kept.cpp"
  printf '%s\n' "$text" >"$tmp/tree/$file"
  out=$(python3 "$check" "$tmp/tree" 2>&1)
  got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL $name: exit $got, expected $want"; echo "$out"; failed=1
  elif [ "$want" -ne 0 ] && ! grep -q "^$file:" <<<"$out"; then
    echo "FAIL $name: the line is not named"; echo "$out"; failed=1
  fi
}

run_case qprocess      1 app/a.cpp        '    QProcess p; p.start("x");'
run_case qprocess-inc  1 tests/app/t.cpp  '#include <QProcess>'
run_case detached      1 journal/j.cpp    '    QProcess::startDetached("xdg-open", {f});'
run_case system        1 tools/x/m.cpp    '    std::system("ls");'
run_case popen         1 tests/x/t.cpp    '    FILE* f = ::popen(cmd, "r");'
run_case execv         1 Devices/d.cpp    '    execv(argv[0], argv);'
run_case spawn-outside 1 report/r.cpp     '    posix_spawnp(&pid, "x", nullptr, nullptr, argv, envp);'
run_case fork          1 tests/x/t.cpp    '    const pid_t p = fork();'
run_case vfork         1 platform/p.cpp   '    pid_t p = ::vfork();'
run_case fork-marked   0 tests/x/t.cpp    '    const pid_t p = ::fork(); // fork without exec: holds a lock'
run_case fork-above    0 tests/x/t.cpp    $'    // fork without exec: a writer that is killed\n    const pid_t p = fork();'
run_case helper        0 platform/system/ChildProcess.cpp '    ::posix_spawn(&pid, argv[0], &a, &b, argv, envp);'
run_case comment       0 app/a.cpp        '    // QProcess would blind the checker; so would system() and popen()'
run_case block-comment 0 app/a.cpp        $'/* a QProcess start,\n   or fork() */ int x;'
run_case text          0 app/a.cpp        '    Dbg().Print("popen( failed, fork() refused");'
run_case member        0 app/a.cpp        '    const auto t = clock.system(); obj->system(1); x.popen(2);'
run_case bench         0 bench/b.cpp      '    QProcess p;'
run_case build-folder  0 app/build-x/a.cpp '    QProcess p;'

exit $failed
