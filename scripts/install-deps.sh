#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
# Usage: install-deps.sh [extra-package ...]
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config zlib1g-dev
          libgtest-dev libgmock-dev clang-format
          qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n libgl-dev
          dpkg-dev desktop-file-utils appstream
          "$@")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
