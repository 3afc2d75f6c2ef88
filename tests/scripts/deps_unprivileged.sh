#!/usr/bin/env bash
# deps.sh run by a user who is not root (and, run by root, by root too), with apt-get and sudo replaced by recorders that install nothing:
# with every package installed it exits 0 and calls neither; with a package missing it exits non-zero, runs
# no apt-get and names the exact command that installs it, whether sudo is there (and refuses) or not.
#   deps_unprivileged.sh PATH/TO/deps.sh
set -u
deps=$1
skip=77

if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "skipped: root without setpriv to become another user"; exit $skip; }
  id nobody >/dev/null 2>&1 || { echo "skipped: root without a user nobody to become"; exit $skip; }
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
else
  as_user=() # already a user who is not root
fi

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
cp "$deps" "$tmp/deps.sh"
: >"$tmp/calls"
chmod 755 "$tmp"
chmod 644 "$tmp/deps.sh"
chmod 666 "$tmp/calls"
system_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# full/: recorders in front of the system's tools. bare/: only what deps.sh uses, no sudo at all, and the
# machine's package database less one package, answering as dpkg does on a machine that never had it.
mkdir "$tmp/full" "$tmp/bare"
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\necho "%s: not here" >&2\nexit 1\n' "$tool" "$tmp/calls" "$tool" >"$tmp/full/$tool"
done
cp "$tmp/full/apt-get" "$tmp/bare/"
for tool in bash sh awk id grep env setpriv; do
  ln -s "$(command -v $tool)" "$tmp/bare/$tool"
done
printf '#!/bin/sh\n"%s" "$@" | grep -v "^xdotool "\necho "dpkg-query: no packages found matching xdotool" >&2\nexit 1\n' \
  "$(command -v dpkg-query)" >"$tmp/bare/dpkg-query"
chmod 755 "$tmp/full" "$tmp/bare" "$tmp"/full/* "$tmp/bare/apt-get" "$tmp/bare/dpkg-query"

failed=0
run() { # run NAME PATH [as-is]: deps.sh as the user (or as-is); its words in $tmp/out, its exit code in $code
  local who=("${as_user[@]}")
  [ "${3:-}" = as-is ] && who=()
  : >"$tmp/calls"
  env -i PATH="$2" HOME=/nonexistent LANG=C.UTF-8 "${who[@]}" bash "$tmp/deps.sh" >"$tmp/out" 2>&1 </dev/null
  code=$?
  echo "== $1: exit $code"
  cat "$tmp/out"
}
check() { # check WHAT COMMAND...
  local what=$1
  shift
  "$@" && return
  echo "FAILED: $what"
  echo "-- calls:"
  cat "$tmp/calls"
  failed=1
}
# Root with everything installed: no apt-get either, not even its update.
if [ "$(id -u)" -eq 0 ]; then
  run "every package installed, as root" "$tmp/full:$system_path" as-is
  check "exits 0" [ $code = 0 ]
  check "calls no apt-get" [ ! -s "$tmp/calls" ]
fi

install_line="    apt-get update && apt-get install -y --no-install-recommends xdotool"

run "every package installed" "$tmp/full:$system_path"
check "exits 0" [ $code = 0 ]
check "calls neither apt-get nor sudo" [ ! -s "$tmp/calls" ]
check "says nothing" [ ! -s "$tmp/out" ]

run "xdotool missing, no sudo" "$tmp/bare"
check "fails" [ $code != 0 ]
check "calls nothing" [ ! -s "$tmp/calls" ]
check "says why" grep -q "neither root nor sudo" "$tmp/out"
check "names the command to run" grep -qxF "$install_line" "$tmp/out"

cp "$tmp/full/sudo" "$tmp/bare/"
run "xdotool missing, sudo refuses" "$tmp/bare"
check "fails" [ $code != 0 ]
check "runs no apt-get itself" [ -z "$(grep '^apt-get' "$tmp/calls")" ]
check "names the command to run" grep -qxF "$install_line" "$tmp/out"

[ $failed = 0 ] && echo "deps.sh as $("${as_user[@]}" id -un): passed"
exit $failed
