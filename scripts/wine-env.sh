# Sourced by the scripts that run the Windows build under Wine: a prefix of the build's own,
# one wineserver kept up for the whole run (each Wine start is then quick, and stopped on
# exit), the ANSI code page 1251 and UTF-8 file names (a Russian UTF-8 locale), as on a
# Russian Windows whose folders may hold any character. Expects $top, the project's folder.
export WINEPREFIX=$top/build-windows/wineprefix WINEDEBUG=-all LC_ALL=ru_RU.UTF-8 DISPLAY=
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  echo "The locale ru_RU.UTF-8 is missing; as root: localedef -i ru_RU -f UTF-8 ru_RU.UTF-8" >&2
  exit 1
fi
mkdir -p "$WINEPREFIX"
# The server and Wine's own background processes must not hold the caller's output open:
# start them here, with nothing of ours on their standard streams.
wineserver -p </dev/null >/dev/null 2>&1 || true  # already up for this prefix is fine too
trap 'wineserver -k 2>/dev/null || true' EXIT
[ -f "$WINEPREFIX/system.reg" ] || echo "Creating the Wine prefix $WINEPREFIX"
wineboot </dev/null >/dev/null 2>&1 || true
