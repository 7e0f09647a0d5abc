#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Go package against a build of liboxa: installs the build into a
# folder of its own (so that cgo finds the library through its oxa.pc, as a
# host does), then checks the package's formatting, runs go vet, and runs
# its tests under the race detector, the README's Go host among them.
#
#   bindings/go/test.sh BUILD-DIR
#
# BUILD-DIR must hold the library and oxa-detect, built. Everything the run
# writes (the install, Go's build cache and module folder) stays in
# BUILD-DIR/go; nothing is fetched and nothing is written to the source tree.
set -euo pipefail
(($# == 1)) || { echo "usage: bindings/go/test.sh BUILD-DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
cd "$(dirname "$0")"

work=$build/go
prefix=$work/prefix
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
pc=$(find "$prefix" -name oxa.pc -print -quit)
[[ -n $pc ]] || { echo "no oxa.pc installed under $prefix" >&2; exit 1; }
libdir=$(dirname "$(dirname "$pc")")

export PKG_CONFIG_PATH=$(dirname "$pc")
export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export GOCACHE=$work/cache GOPATH=$work/path GOPROXY=off GOFLAGS= GOWORK=off CGO_ENABLED=1
export OXA_TEST_TOOL=$build/tool/oxa-detect

unformatted=$(gofmt -l .)
if [[ -n $unformatted ]]; then
  echo "not formatted with gofmt: $unformatted" >&2
  exit 1
fi
go vet ./...
go test -race -count=1 ./...
