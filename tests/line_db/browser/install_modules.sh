#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# puppeteer-core for the line page's browser test, installed from the
# committed lock file into the build tree (npm ci), once per lock file.
#   install_modules.sh SOURCE_DIR DEST_DIR
set -euo pipefail
src=$1
dest=$2
mkdir -p "$dest"
if [[ -d "$dest/node_modules/puppeteer-core" ]] && cmp -s "$src/package-lock.json" "$dest/package-lock.json"; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  echo "install_modules: npm is missing (scripts/bootstrap installs it)" >&2
  exit 1
fi
cp "$src/package.json" "$src/package-lock.json" "$dest/"
# --ignore-scripts: puppeteer-core needs none, and no package may fetch a
# browser of its own; the test drives Debian's Chromium.
npm ci --prefix "$dest" --no-audit --no-fund --ignore-scripts --loglevel=error
