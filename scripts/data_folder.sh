#!/usr/bin/env bash
# Makes and prints the folder the run command keeps the logs in: the one
# QUORVANTA_DATA names when it is set, else "DATA" in the user's data folder,
# "quorva" in $XDG_DATA_HOME (in ~/.local/share where that is unset, empty or
# not an absolute path). It lies outside the source and build trees: removing
# a build tree keeps every log. The logs have a folder of their own, so the
# log dialogs list logs, not the user's Calibration, Header, SondeDB and
# Userfunction folders beside them.
set -euo pipefail
folder=${QUORVANTA_DATA:-}
if [ -z "$folder" ]; then
  base=${XDG_DATA_HOME:-}
  case $base in
    /*) ;;
    *) base=${HOME:?HOME names no folder for the logs}/.local/share ;;
  esac
  folder=$base/quorva/DATA
fi
mkdir -p "$folder"
# A relative name is shown as the folder it names from here.
folder=$(cd "$folder" && pwd)
printf '%s\n' "$folder"
