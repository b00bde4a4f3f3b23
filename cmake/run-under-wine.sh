#!/bin/sh
# Runs a Windows program under Wine, in a Wine prefix of its own, so that a
# build never touches the user's ~/.wine and two builds never share one.
#
#   cmake/run-under-wine.sh PREFIX PROGRAM [ARGUMENT...]
#
# The prefix is made on first use (wineboot -i, about half a minute), once
# even when several tests start at the same moment. Wine's own messages are
# silenced and no display is used: the programs are console programs.
# Standard input, standard output, the exit status and the signals of the
# program pass through.
set -eu

[ $# -ge 2 ] || { echo "usage: $0 PREFIX PROGRAM [ARGUMENT...]" >&2; exit 2; }
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/.hexflat-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.hexflat-ready" ]; then
      wineboot -i </dev/null >/dev/null 2>&1
      touch "$WINEPREFIX/.hexflat-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec wine "$@"
