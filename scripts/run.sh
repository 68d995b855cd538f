#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the simulated
# unit with the shipped sonde database.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# copy_program_folder FROM TO: copies every file of FROM into TO. A file is
# written only where TO has none, or has the one this copy put there, as it
# put it (its checksum is kept in TO/.qv-copied); one changed since, or put
# there otherwise, is kept as it is and named. Each file is written whole
# under a temporary name and renamed into place.
copy_program_folder() {
  local from=$1 to=$2 list="$2/.qv-copied" f rel dst sum was have
  local -A copied=()
  mkdir -p "$to"
  if [ -f "$list" ]; then
    while IFS= read -r f; do copied[${f:66}]=${f:0:64}; done <"$list"
  fi
  local next
  next=$(mktemp "$to/.qv-copied.XXXXXX")
  while IFS= read -r -d '' f; do
    rel=${f#"$from"/}
    dst=$to/$rel
    sum=$(sha256sum <"$f")
    sum=${sum%% *}
    if [ -e "$dst" ] || [ -L "$dst" ]; then
      have=
      [ -f "$dst" ] && { have=$(sha256sum <"$dst"); have=${have%% *}; }
      was=${copied[$rel]:-}
      if [ "$have" != "$sum" ] && { [ -z "$was" ] || [ "$have" != "$was" ]; }; then
        echo "$dst differs from the build's and is kept as it is: remove it to have the build's" >&2
        continue
      fi
      if [ "$have" != "$sum" ]; then
        cp -p "$f" "$dst.qv-new" && mv -f "$dst.qv-new" "$dst"
      fi
    else
      mkdir -p "$(dirname "$dst")"
      cp -p "$f" "$dst.qv-new" && mv -f "$dst.qv-new" "$dst"
    fi
    printf '%s  %s\n' "$sum" "$rel" >>"$next"
  done < <(find "$from" -type f -print0)
  mv -f "$next" "$list"
}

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
# may drive a real unit). It is build/bin's copy, renewed from each build; the
# program never writes there, and a file someone changed there since the copy
# was made stays as it is.
sim="$top/build/sim-program"
copy_program_folder "$top/build/bin" "$sim"
"$top/build/tools/quorva_sim_firmware" "$sim"
# Runs of earlier versions started from build/sim, and kept the settings,
# calibrations, sonde database and logs there: nothing here touches that
# folder, so its files wait there, as they were, to be moved.
old="$top/build/sim"
if [ -n "$(ls -A "$old/DATA" 2>/dev/null)" ]; then
  echo "Logs of earlier runs are in $old/DATA: move them to $QUORVANTA_DATA to keep them" >&2
fi
# Only a run writes quorva.ini: the build ships none.
if [ -f "$old/quorva.ini" ]; then
  echo "Settings, calibrations and the sonde database of earlier runs are in $old: README.md (Where files live) says how to move them to your own folders" >&2
fi
exec "$sim/quorva" "$@"
