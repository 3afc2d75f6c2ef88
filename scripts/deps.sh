#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need; only what is missing.
# With everything installed it does nothing at all, for any user: no apt-get, no sudo, no question.
set -euo pipefail

# Debian 12 package names, every one in the archive.
packages=(
  build-essential cmake ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
  libgl1-mesa-dev
  libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core
  python3 python3-dbfread python3-dbf
  libfreexl-dev libgsf-1-dev unrtf python3-xlrd libxml2-utils
  libv4l-dev
  poppler-utils locales
  qt6-translations-l10n
  xvfb xauth xdotool imagemagick x11-apps x11-utils openbox
  libxcb1-dev libxcb-damage0-dev libxcb-xtest0-dev
  cups cups-client cups-bsd libcups2-dev
)

# One query for all; a name dpkg has never seen is absent from its answer (and makes it exit 1).
installed=" $({ dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { printf "%s ", $1 }')"
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
tell() {
  echo "deps.sh: missing packages: ${missing[*]} ($1). Run as root:" >&2
  echo "    $line" >&2
}

export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
  echo "deps.sh: installing ${missing[*]} through sudo" >&2
  if ! sudo env DEBIAN_FRONTEND=noninteractive sh -c "$line"; then
    tell "sudo did not install them"
    exit 1
  fi
else
  tell "neither root nor sudo here to install them"
  exit 1
fi
