# The desktop checks' window work under Xvfb (scripts/check-windows-gui,
# scripts/check-qt-gui): captures, the pixel work on them, and waits for
# windows, files and pictures. Sourced after lib.sh, which sets $root.

# Pixel work on captures and pictures (scripts/captures.py).
pixels() { python3 "$root/scripts/captures.py" "$@"; }
# A window's picture as a binary PPM.
capture() { import -window "$1" -depth 8 "ppm:$2"; }

# The visible window whose title matches the regular expression. Qt, and
# Wine, keep the exact title in _NET_WM_NAME, which getwindowname reads.
find_window() {
  local id name
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
    if [[ $name =~ $1 ]]; then echo "$id"; return 0; fi
  done
  return 1
}

# Waits up to $2 seconds (default 20) for a window titled like $1.
wait_window() {
  local deadline=$(( $(date +%s) + ${2:-20} )) id
  while [ "$(date +%s)" -le "$deadline" ]; do
    if id=$(find_window "$1"); then echo "$id"; return 0; fi
    sleep 0.2
  done
  return 1
}

wait_gone() {
  local deadline=$(( $(date +%s) + ${2:-20} ))
  while [ "$(date +%s)" -le "$deadline" ]; do
    find_window "$1" >/dev/null || return 0
    sleep 0.2
  done
  return 1
}

wait_file() {
  local deadline=$(( $(date +%s) + ${2:-20} ))
  while [ "$(date +%s)" -le "$deadline" ]; do
    [ -s "$1" ] && return 0
    sleep 0.2
  done
  return 1
}

# Captures window $1 into $2 until two captures in a row agree and, with
# $3, differ from that earlier capture; false after $4 seconds (default 10).
settled() {
  local deadline=$(( $(date +%s) + ${4:-10} ))
  capture "$1" "$2"
  while [ "$(date +%s)" -le "$deadline" ]; do
    sleep 0.2
    capture "$1" "$2.next"
    if cmp -s "$2" "$2.next" && { [ -z "${3:-}" ] || ! cmp -s "$2" "$3"; }; then return 0; fi
    mv "$2.next" "$2"
  done
  return 1
}


# Captures window $1 into $2 until it differs from the capture $3, for up
# to $4 seconds; then prints the milliseconds since $5 (date +%s%N) and
# makes sure the window holds the picture $6 (a BMP), allowing it a few
# more captures to finish painting. False when it does not change in time
# or does not come to hold the picture.
wait_change() {
  local deadline=$(( $(date +%s%N) + $4 * 1000000000 )) at tries=0
  while :; do
    capture "$1" "$2"
    at=$(date +%s%N)
    cmp -s "$2" "$3" || break
    [ "$at" -lt "$deadline" ] || return 1
    sleep 0.02
  done
  echo $(( (at - $5) / 1000000 ))
  until [ "$(pixels find "$2" "$6" 1)" != none ]; do
    tries=$((tries + 1))
    [ $tries -le 5 ] || return 1
    sleep 0.1
    capture "$1" "$2"
  done
}

# The titles of the visible windows, one a line, sorted.
visible_windows() {
  local id
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname "$id" 2>/dev/null || true; done |
    sort
}
