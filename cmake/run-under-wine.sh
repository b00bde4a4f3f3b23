#!/bin/sh
# Runs a Windows program under Wine, in a Wine prefix of its own, so that a
# build never touches the user's ~/.wine and two builds never share one.
#
#   cmake/run-under-wine.sh PREFIX PROGRAM [ARGUMENT...]
#
# The prefix is made on first use (wineboot -i, about half a minute), once
# even when several tests start at the same moment, with the automatic
# debugger off: a program that crashes ends at once with its exception's
# status instead of starting winedbg, which can hold the prefix and every
# test after it. Wine's own messages are
# silenced and no display is used: the programs are console programs.
# Wine runs under a UTF-8 locale of its own, whatever the caller's: under
# LANG unset or C, Wine's console and its file names would take ASCII alone,
# the console reading "?" for every other character and Unicode names
# failing to reach the file system.
# Standard input, standard output, the exit status and the signals of the
# program pass through.
#
# Every Wine process runs with address randomisation off (setarch -R, which
# its children inherit). Wine needs a few fixed addresses, the shared user
# data page at 0x7ffe0000 first; without its preloader, which Debian's
# wine64 lacks, it takes them only after the kernel has placed the heap,
# which starts anywhere in the gigabyte after the loader at 0x7d000000.
# About one start in several thousand finds its heap over that page, and the
# process ends with status 1 before the program runs ("failed to map the
# shared user data: c0000018", an error that WINEDEBUG=-all keeps silent):
# nothing on standard output, or, when it is the console host of a program on
# a terminal, a program without a console. Unrandomised, the heap follows
# the loader, far below.
#
# Where no wineserver runs for the prefix, Wine starts one that ends 3
# seconds after its last program, and gives it the standard error of the
# program that started it. A program that connects just as it ends is cut
# off (status 1, "wine client error:0: recvmsg: Connection reset by peer",
# nothing on standard output): to run many programs in a row, keep one
# server for them all, started first with WINEPREFIX=PREFIX wineserver -p
# and stopped after with wineserver -k, as .ci/windows does.
set -eu

[ $# -ge 2 ] || { echo "usage: $0 PREFIX PROGRAM [ARGUMENT...]" >&2; exit 2; }
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG=-all
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/.hexflat-prefix-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.hexflat-prefix-ready" ]; then
      setarch -R wineboot -i </dev/null >/dev/null 2>&1
      # Auto on with no debugger named: nothing is asked and nothing started.
      key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
      setarch -R wine reg add "$key" /v Auto /t REG_SZ /d 1 /f </dev/null >/dev/null 2>&1
      setarch -R wine reg add "$key" /v Debugger /t REG_SZ /d '' /f </dev/null >/dev/null 2>&1
      touch "$WINEPREFIX/.hexflat-prefix-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec setarch -R wine "$@"
