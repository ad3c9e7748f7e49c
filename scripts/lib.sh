# What the scripts share; each sources it after `set -euo pipefail`:
#   . "$(dirname "$0")/lib.sh"
# which sets `root` to the source tree and changes into it.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# vask_install_missing WHO PACKAGE...: installs, with apt-get, those of the
# Debian packages that are not installed, saying so as WHO; quiet when
# everything is there. Needs root or sudo for that.
vask_install_missing() {
  local who=$1 p missing=() sudo=()
  shift
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "$who: installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # A big install (a compiler, Wine) takes minutes: one line a package as
  # it is set up, so the wait is never silent.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" |
    { grep --line-buffered '^Setting up ' || true; } | sed -u "s/^Setting up /$who: set up /; s/ (.*//"
}

# vask_wine PREFIX: the settings every Wine run here uses, for the prefix
# PREFIX. Code page 932 under Wine needs the glibc locale ja_JP.UTF-8 (made
# here when missing): without it Wine decodes Linux file names and arguments
# wrongly. Wine's own .NET and HTML engines are not wanted, and
# winemenubuilder would copy what the programs register (shortcuts, file
# types) into this machine's own desktop menus.
vask_wine() {
  if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    echo "making the ja_JP.UTF-8 locale" >&2
    localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
  fi
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LC_ALL=ja_JP.UTF-8
}

# vask_xvfb [SCREEN]: starts Xvfb with one screen (default 1024x768x24) on a
# display nobody uses, which Xvfb picks itself, so scripts started side by
# side never share one; exports DISPLAY and sets xvfb_pid (the caller stops
# it when done). Fails when no server comes up within ten seconds. The
# server never resets: it would when its last program quits, and a program
# started meanwhile could not connect (one start in 25 here).
vask_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  local number=
  read -r -t 10 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=:$number
}
