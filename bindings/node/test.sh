#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Node.js package against the liboxa of a build folder and runs
# its tests (test/*.test.js), the packed tarball's offline install among them:
#
#   bindings/node/test.sh BUILD_DIR
#
# The build's liboxa is installed into a temporary prefix, as a user installs
# it: node-gyp builds the addon against its oxa.pc and the tests load it from
# there. npm installs from package-lock.json (npm ci) into node_modules/, with
# its cache in the temporary folder, and the addon is built into build/;
# nothing else is written outside the temporary folder, but for what
# cmake --install leaves in BUILD_DIR (install_manifest.txt, oxa.pc).
set -euo pipefail
usage() {
  echo "usage: bindings/node/test.sh BUILD_DIR" >&2
  exit 2
}
[[ $# -eq 1 && -d $1 ]] || usage
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
pc=$(find "$tmp/prefix" -path '*/pkgconfig/oxa.pc')
libdir=$(dirname "$(dirname "$pc")")
export PKG_CONFIG_PATH=$libdir/pkgconfig
export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export OXA_DETECT=$build/tool/oxa-detect
export npm_config_cache=$tmp/npm-cache npm_config_update_notifier=false npm_config_audit=false \
  npm_config_fund=false

# node-gyp builds against this Node.js's own headers (include/node beside
# its prefix: NodeSource's nodejs, Debian's libnode-dev), so that it
# downloads nothing.
npm_config_nodedir=$(node -p '
  const path = require("path"), fs = require("fs");
  [process.config.variables.node_prefix, path.resolve(path.dirname(process.execPath), "..")]
    .find((dir) => dir && fs.existsSync(path.join(dir, "include", "node", "common.gypi"))) || ""')
if [[ -z $npm_config_nodedir ]]; then
  echo "bindings/node/test.sh: no Node.js headers (include/node/common.gypi) beside $(command -v node)" >&2
  exit 1
fi
export npm_config_nodedir

cd "$here"
npm ci --loglevel=error >"$tmp/npm-ci.log" 2>&1 || { cat "$tmp/npm-ci.log"; exit 1; }
npm test
