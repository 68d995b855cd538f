#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the simulated
# unit with the shipped sonde database.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
# Only the program folder and its tools: the tests and benchmarks wait for
# scripts/test.sh.
QV_TARGET=program "$top/scripts/build.sh" "$top/build"
export QUORVANTA_SIMULATOR=${QUORVANTA_SIMULATOR:-1}
# The logs, and what is saved beside them, go to the user's data folder, not
# into the build tree: a build tree removed takes no log with it.
named=${QUORVANTA_DATA:-}
QUORVANTA_DATA=$("$top/scripts/data_folder.sh")
export QUORVANTA_DATA
echo "Logs are kept in $QUORVANTA_DATA"
# Earlier runs kept the logs in the user's data folder itself, beside the
# user's own folders; they stay there, readable, until the user moves them.
user=$(dirname "$QUORVANTA_DATA")
if [ -z "$named" ] &&
  [ -n "$(find "$user" -maxdepth 1 -type f \( -iname '*.hed' -o -iname '*.LOG' -o -iname '*.LGX' \) -print -quit 2>/dev/null)" ]; then
  echo "Logs of earlier runs are in $user: README.md (Where files live) says how to move them to $QUORVANTA_DATA" >&2
fi
# The simulated unit runs from a program folder of its own, which also holds
# the made-up firmware images it is brought up with (never build/bin, which
# may drive a real unit).
sim="$top/build/sim"
mkdir -p "$sim"
cp -au "$top/build/bin/." "$sim/"
"$top/build/tools/quorva_sim_firmware" "$sim"
# Logs an earlier run left in the program folder stay where they are.
if [ -n "$(ls -A "$sim/DATA" 2>/dev/null)" ]; then
  echo "Logs of earlier runs are in $sim/DATA: move them to $QUORVANTA_DATA to keep them" >&2
fi
# So do the settings, calibrations and sonde database earlier versions kept
# there (only a run writes quorva.ini: the build ships none); the program
# keeps a user's files in the user's own folders.
if [ -f "$sim/quorva.ini" ]; then
  echo "Settings, calibrations and the sonde database of earlier runs are in $sim: README.md (Where files live) says how to move them to your own folders" >&2
fi
exec "$sim/quorva" "$@"
