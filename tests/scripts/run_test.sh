#!/usr/bin/env bash
# run_test.sh RUN: runs scripts/run.sh in a scratch tree against stand-ins for
# the set-up, the build, the firmware maker and the program, and checks that
# no file a user changed is written over: the settings, calibration and sonde
# database an earlier version's runs left in build/sim (older than the build)
# stay byte for byte and are named, and a file changed in the run's own
# program folder stays while the others follow the build.
set -u
run=$1
fail=0
say() {
  echo "FAIL: $*" >&2
  fail=1
}
same() {  # same WHAT FILE EXPECTED-TEXT
  if [ "$(cat "$2" 2>/dev/null)" != "$3" ]; then
    say "$1: $(basename "$2") holds '$(cat "$2" 2>/dev/null)', not '$3'"
  fi
}
said() {  # said WHAT PATTERN FILE
  grep -qF -- "$2" "$3" || { say "$1: no line with '$2' in:"; cat "$3" >&2; }
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/scripts" "$tmp/build/bin/SondeDB" "$tmp/build/bin/Calibration" "$tmp/build/bin/Header" \
  "$tmp/build/tools" "$tmp/home"
cp "$run" "$tmp/scripts/run.sh"
cp "$(dirname "$run")/data_folder.sh" "$tmp/scripts/data_folder.sh"
printf '#!/bin/bash\nexit 0\n' >"$tmp/scripts/deps.sh"
printf '#!/bin/bash\nexit 0\n' >"$tmp/scripts/build.sh"
# The firmware maker writes its images where there are none.
# shellcheck disable=SC2016 # written for the stand-in to expand
printf '#!/bin/bash\n[ -e "$1/MDATA.ENC" ] || echo image >"$1/MDATA.ENC"\n' >"$tmp/build/tools/quorva_sim_firmware"
chmod +x "$tmp/scripts/"*.sh "$tmp/build/tools/quorva_sim_firmware"
# A build: the program (which says where it ran from) and the shipped files.
build() {  # build VERSION
  # shellcheck disable=SC2016 # written for the stand-in to expand
  printf '#!/bin/bash\necho "program %s ran from $(dirname "$0")"\n' "$1" >"$tmp/build/bin/quorva"
  chmod +x "$tmp/build/bin/quorva"
  echo "shipped database $1" >"$tmp/build/bin/SondeDB/quorva.db"
  echo "shipped calibration $1" >"$tmp/build/bin/Calibration/KSTQ1001.cal"
  echo "shipped header $1" >"$tmp/build/bin/Header/STANDARD.HED"
}
start() {  # start LOG: the run command, its output in LOG
  (cd "$tmp" && HOME=$tmp/home XDG_DATA_HOME='' QUORVANTA_DATA='' ./scripts/run.sh) >"$tmp/$1" 2>&1 ||
    { say "run.sh failed:"; cat "$tmp/$1" >&2; }
}

# What an earlier version's runs left in build/sim: the user's edits, made
# before this build.
old=$tmp/build/sim
mkdir -p "$old/SondeDB" "$old/Calibration"
echo "database with KSTQ renamed, length 999" >"$old/SondeDB/quorva.db"
echo "calibration the user edited" >"$old/Calibration/KSTQ1001.cal"
echo "[SystemParameters]" >"$old/quorva.ini"
touch -d '2001-01-01' "$old/SondeDB/quorva.db" "$old/Calibration/KSTQ1001.cal" "$old/quorva.ini"
before=$(cd "$old" && find . -type f -printf '%p %s %T@\n' | sort)
build 1
start first.log
same "earlier run" "$old/SondeDB/quorva.db" "database with KSTQ renamed, length 999"
same "earlier run" "$old/Calibration/KSTQ1001.cal" "calibration the user edited"
[ "$(cd "$old" && find . -type f -printf '%p %s %T@\n' | sort)" = "$before" ] ||
  say "earlier run: build/sim changed"
said "earlier run" "Settings, calibrations and the sonde database of earlier runs are in $old" "$tmp/first.log"
said "first run" "program 1 ran from $tmp/build/sim-program" "$tmp/first.log"
same "first run" "$tmp/build/sim-program/SondeDB/quorva.db" "shipped database 1"
same "first run" "$tmp/build/sim-program/MDATA.ENC" "image"

# The user changes a file of the run's program folder; a new build follows,
# older than the change or not, and the next run keeps the change.
echo "header the user edited" >"$tmp/build/sim-program/Header/STANDARD.HED"
touch -d '2001-01-01' "$tmp/build/sim-program/Header/STANDARD.HED"
build 2
start second.log
same "second run" "$tmp/build/sim-program/Header/STANDARD.HED" "header the user edited"
said "second run" "$tmp/build/sim-program/Header/STANDARD.HED differs from the build's and is kept" "$tmp/second.log"
same "second run" "$tmp/build/sim-program/SondeDB/quorva.db" "shipped database 2"
same "second run" "$tmp/build/sim-program/Calibration/KSTQ1001.cal" "shipped calibration 2"
said "second run" "program 2 ran from $tmp/build/sim-program" "$tmp/second.log"
same "second run" "$old/Calibration/KSTQ1001.cal" "calibration the user edited"
# Still the user's at the next build.
build 3
start third.log
same "third run" "$tmp/build/sim-program/Header/STANDARD.HED" "header the user edited"
said "third run" "program 3 ran from $tmp/build/sim-program" "$tmp/third.log"

[ $fail = 0 ] && echo "run.sh: all cases passed"
exit $fail
