#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the cross-built oxa-detect.exe under Wine, in a fresh Wine prefix of
# the build folder, and checks what a Windows user sees: the version, a
# report that parses with the probes in the order of the Windows plan
# (src/api/plans/windows.h) and names Wine as its compatibility layer, the
# host name Hyper-V's data exchange leaves in the registry, a scan of the
# firmware's own SMBIOS table, the regression dumps replayed to their
# expected reports by path and through standard input, the consumers of
# the zip where zip_consumer.sh built them, and each input the reader
# refuses (missing, a folder, a device, too large) refused with exit 2 and
# one line on standard error. Wine runs without a display and without
# asking anything, and is stopped and its prefix removed at the end.
#
#   tests/windows/run_under_wine.sh [BUILD_DIR]     (default: build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
exe=$build/tool/oxa-detect.exe
if [[ ! -f $exe ]]; then
  echo "run_under_wine: no $exe; build the windows preset first" >&2
  exit 1
fi

# Debian's wine64 keeps its loader and server out of PATH; the wine package
# adds wrappers that are on it.
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if [[ ! -x $wine || ! -x $wineserver ]]; then
  echo "run_under_wine: no Wine here (apt-get install --no-install-recommends wine64)" >&2
  exit 1
fi

# A prefix apart from the one the test suite runs in (cmake/wine.cmake).
export WINEPREFIX=$build/wine-checks-prefix WINEARCH=win64 WINEDEBUG=-all
# Nothing to click and nothing left behind: no display, no offer to install
# Mono or Gecko, no menu entries written into the user's desktop.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
work=$(mktemp -d "$build/wine-checks.XXXXXX")
# One server for every run below (a new one per run costs a second or
# more), stopped with everything it started whatever happens; the prefix
# (some 700 MiB, Wine's own DLLs) goes with it.
"$wineserver" -p
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$work" "$WINEPREFIX"
}
trap cleanup EXIT
cd "$work"

failures=0
fail() {
  echo "run_under_wine: $*" >&2
  failures=$((failures + 1))
}
# Each run is bounded: a hang is a failure, not a stuck CI. Now and then
# Wine fails to start a program, which then gives nothing at all (about one
# CI run in ten, as under CTest, where a failing test gets a second try);
# the tool always writes something, so such a run is tried once more, said
# on the script's own standard error (fd 3), which callers do not redirect.
exec 3>&2
run() {
  local status=0
  timeout 120 "$wine" "$exe" "$@" >run.out 2>run.err || status=$?
  if [[ ! -s run.out && ! -s run.err ]]; then
    echo "run_under_wine: Wine gave nothing for '$*' (exit $status); once more" >&3
    status=0
    timeout 120 "$wine" "$exe" "$@" >run.out 2>run.err || status=$?
  fi
  cat run.out
  cat run.err >&2
  return "$status"
}

start=$(date +%s%N)
if ! timeout 300 "$wine" wineboot --init >wineboot.log 2>&1; then
  cat wineboot.log >&2
  echo "run_under_wine: the Wine prefix could not be set up" >&2
  exit 1
fi
echo "Wine prefix set up in $((($(date +%s%N) - start) / 1000000)) ms"

# --version: the project's version.
version=$(sed -n 's/^project(oxa VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
if ! out=$(run --version 2>version.err); then
  fail "--version failed: $(cat version.err)"
elif [[ ${out%$'\r'} != "$version" ]]; then
  fail "--version printed '$out', not '$version'"
fi

# A plain run: exit 0, nothing on standard error, one JSON report whose
# probes are those the Windows plan runs, in its order.
status=0
run >report.json 2>report.err || status=$?
if ((status != 0)) || [[ -s report.err ]]; then
  fail "a plain run exited $status: $(cat report.err)"
fi
python3 - "$root/src/api/plans/windows.h" report.json <<'EOF' || fail "the report is not what the Windows plan runs"
import json, re, sys
plan = [name for name in re.findall(r"\bdetect_(\w+)\(", open(sys.argv[1]).read())]
text = open(sys.argv[2], newline="").read()
report = json.loads(text)
assert text.rstrip("\r\n").count("\n") == 0, "more than one line"
assert report["schema_version"] == 1, report["schema_version"]
probes = [probe["source"] for probe in report["probes"]]
assert plan and probes == plan, f"probes {probes}, plan {plan}"
# Wine's ntdll names it.
assert report["compatibility_layers"] == ["wine"], report["compatibility_layers"]
assert any(e["vendor"] == "wine" and e["detail"].startswith("ntdll.dll exports wine_get_version")
           for e in report["evidence"]), report["evidence"]
EOF

# Hyper-V's data exchange, written into the prefix's registry as a guest's
# holds it: read through the registry, reported, and weighed only where
# CPUID shows a Hyper-V guest partition (this machine's CPUID decides which);
# a value of another type, or longer than a host name, is not read.
kvp='HKLM\SOFTWARE\Microsoft\Virtual Machine\Guest\Parameters'
host_name_run() { # TYPE DATA EXPECTED-STATUS EXPECTED-NAME
  if ! timeout 120 "$wine" reg add "$kvp" /v PhysicalHostName /t "$1" /d "$2" /f >reg.log 2>&1; then
    fail "reg add $1 failed: $(cat reg.log)"
    return
  fi
  run >kvp.json 2>kvp.err || true
  python3 - kvp.json "$3" "$4" <<'EOF' || fail "a PhysicalHostName of type $1: $(cat kvp.err)"
import json, sys
report = json.load(open(sys.argv[1]))
probes = {p["source"]: p["status"] for p in report["probes"]}
assert probes["system"] == sys.argv[2], probes
named = [e for e in report["evidence"] if e["source"] == "system"]
if sys.argv[3]:
    assert len(named) == 1 and named[0]["vendor"] == "hyperv", named
    assert named[0]["detail"].endswith("physical host " + sys.argv[3]), named
    assert (named[0]["category"], named[0]["weight"]) in (("guest", 90), ("diagnostic", 0)), named
else:
    assert not named, named
EOF
}
host_name_run REG_SZ HV-HOST-07 ok HV-HOST-07
host_name_run REG_DWORD 7 unavailable ""
host_name_run REG_SZ "$(printf 'h%.0s' {1..256})" unavailable ""
timeout 120 "$wine" reg delete "$kvp" /f >/dev/null 2>&1 || fail "reg delete failed"

# --smbios alone scans the table GetSystemFirmwareTable('RSMB') gives (Wine
# builds one from the host's): a report of the firmware probe alone.
status=0
run --smbios >smbios.json 2>smbios.err || status=$?
if ((status != 0)) || [[ -s smbios.err ]] ||
  ! python3 -c 'import json, sys; assert [p["source"] for p in json.load(open(sys.argv[1]))["probes"]] == ["firmware"]' \
    smbios.json; then
  fail "--smbios without a file exited $status: $(cat smbios.err)"
fi

# Every regression dump replays to the report the other platforms give, by
# path; one goes through standard input as a pipe and as a redirected file.
replayed=0
for dump in "$root"/tests/replay/dumps/*.json; do
  name=$(basename "$dump")
  cp "$dump" "$name"
  expected=$(cat "$root/tests/replay/expected/$name")
  status=0
  out=$(run --replay "$name" 2>replay.err) || status=$?
  if [[ ${out%$'\r'} != "$expected" || -s replay.err ]]; then
    fail "--replay $name: exit $status: $(cat replay.err)${out:0:200}"
  fi
  replayed=$((replayed + 1))
done
# A glob, not find | sort | head: under pipefail, head leaving early kills
# sort with SIGPIPE and the script with it.
dumps=("$root"/tests/replay/dumps/*.json)
first=${dumps[0]}
expected=$(cat "$root/tests/replay/expected/$(basename "$first")")
out=$(cat "$first" | run --replay - 2>replay.err) || true
[[ ${out%$'\r'} == "$expected" ]] || fail "--replay - from a pipe: $(cat replay.err)"
out=$(run --replay - <"$first" 2>replay.err) || true
[[ ${out%$'\r'} == "$expected" ]] || fail "--replay - from a file: $(cat replay.err)"

# The consumers of the zip's CMake package (zip_consumer.sh), where built:
# each loads oxa.dll, runs a detection and prints the version.
consumers=0
for consumer in "$build"/zip-consumer/consumer*.exe; do
  [[ -f $consumer ]] || continue
  out=$(timeout 120 "$wine" "$consumer" 2>consumer.err) || fail "$(basename "$consumer") failed: $(cat consumer.err)"
  [[ ${out%$'\r'} == "$version" ]] || fail "$(basename "$consumer") printed '$out', not '$version'"
  consumers=$((consumers + 1))
done

# Inputs the reader refuses: exit 2, nothing on standard output, one line
# on standard error naming the input and why. A missing file's reason is
# the system's own text, after "cannot open: ".
mkdir folder
head -c $((16 * 1024 * 1024 + 1)) /dev/zero >large.bin
refusals=(
  "missing.json|cannot open: "
  "folder|not a regular file"
  "NUL|not a regular file"
  "large.bin|too large (more than 16 MiB)"
  "-|too large (more than 16 MiB)"
)
for refusal in "${refusals[@]}"; do
  input=${refusal%%|*}
  reason=${refusal#*|}
  status=0
  run --replay "$input" <large.bin >refused.out 2>refused.err || status=$?
  lines=$(wc -l <refused.err)
  line=$(head -n 1 refused.err | tr -d '\r')
  if ((status != 2)) || [[ -s refused.out ]] || ((lines != 1)) || [[ $line != "oxa-detect: $input: $reason"* ]]; then
    fail "--replay $input: exit $status, $lines lines on standard error: $(cat refused.err)"
  fi
done

if ((failures)); then
  echo "run_under_wine: $failures checks failed" >&2
  exit 1
fi
echo "oxa-detect.exe under Wine: version, report, $replayed dumps replayed, ${#refusals[@]} inputs refused;" \
  "$consumers consumers of the zip ran"
