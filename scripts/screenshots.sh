#!/usr/bin/env bash
# Takes the screenshots in docs/ from the real program on a virtual X display with a tray host:
# the main window with the sample data and without it (the empty tree), the find bar, the options
# dialog's three tabs (the startup-password tab with "データファイルを暗号化する" ticked), the startup-password prompt, the tray menu and the about box; then the
# companion windows (list window, status picker, description window, password generator) through
# tools/screens, which also takes the sync dialog on its file tab and, connected to a local FTP
# server, on its FTP tab.
#
#     scripts/screenshots.sh [build-folder]      (default: build; run scripts/build.sh first)
#
# Needs Xvfb, trayer, xdotool, x11-utils, imagemagick and fonts-ipafont-gothic (install-deps.sh).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
docs="$root/docs"
work="$(mktemp -d)"
pids=()

cleanup()
{
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb names the free one it took. -noreset: by default the server resets
# when its last client leaves, and the reset drops any client still connecting ("cannot open display").
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
pids+=($xvfb)
for _ in $(seq 300); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "screenshots: Xvfb named no display:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
number="$(head -1 "$work/display")"
export DISPLAY=":$number"
# Clients reach :N through the abstract socket @/tmp/.X11-unix/XN, shared with X servers in other
# mount namespaces (a chroot with its own /tmp): the one listening there must be ours.
inode="$(awk -v name="@/tmp/.X11-unix/X$number" '$8 == name && $4 == "00010000" { print $7 }' /proc/net/unix)"
if [ -z "$inode" ] || ! ls -l "/proc/$xvfb/fd" 2>/dev/null | grep -q "socket:\[$inode\]"; then
    echo "screenshots: display $DISPLAY is not served by the Xvfb started here" >&2
    exit 1
fi
for _ in $(seq 300); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "screenshots: display $DISPLAY takes no client" >&2; exit 1; }
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The X11 tray that trayer hosts, not a D-Bus one.
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus"
export QT_QPA_PLATFORM=xcb

trayer --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
trayer=$!
pids+=($trayer)
for _ in $(seq 300); do
    [ -n "$(xdotool search --onlyvisible --name '^panel$' 2>/dev/null || true)" ] && break
    kill -0 "$trayer" 2>/dev/null || { echo "screenshots: trayer ended:" >&2; cat "$work/trayer.log" >&2; exit 1; }
    sleep 0.1
done

window()
{
    local id=""
    for _ in $(seq 150); do
        id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)"
        [ -n "$id" ] && break
        sleep 0.2
    done
    [ -n "$id" ] || { echo "screenshots: no window \"$1\"" >&2; exit 1; }
    echo "$id"
}

# The tray icon: the middle of trayer's panel.
tray_click()
{
    local panel
    panel="$(window '^panel$')"
    eval "$(xdotool getwindowgeometry --shell "$panel")"
    xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click "$1"
    sleep 0.8
}

shot()
{
    import -window "$1" "$docs/$2"
    echo "screenshots: docs/$2"
}

cp "$build/bin/Quillet3" "$build/bin/Quillet3Sample.cds" "$build/bin/Quillet3ListSample.cds" "$work/"
mkdir -p "$docs"
"$work/Quillet3" >/dev/null 2>&1 &
pids+=($!)

# "サンプルデータを表示しますか？" - yes; then open the first bank entry.
window '^Quillet v\.3\.7$' >/dev/null
sleep 1
xdotool key Return
main="$(window '^Quillet v\.3\.7$')"
sleep 1
xdotool mousemove --window "$main" 29 39 click 1
sleep 0.5
xdotool mousemove --window "$main" 76 53 click 1
sleep 0.8
shot "$main" main-window.png

# The find bar: Ctrl+F, hiragana typed (it finds katakana), one step down to the next hit; Esc goes back.
xdotool key ctrl+f
sleep 0.5
xdotool type --delay 80 'ぱすわーど'
sleep 0.5
xdotool key Down
sleep 0.8
shot "$main" find-bar.png
xdotool key Escape
sleep 0.5

# The options dialog from the window menu (its third entry from the end), tab by tab.
xdotool mousemove --window "$main" 286 9 click 1
sleep 0.8
xdotool key Up Up Up Return
options="$(window '^ｵﾌﾟｼｮﾝ設定$')"
sleep 0.8
shot "$options" options-general.png
xdotool mousemove --window "$options" 100 23 click 1
sleep 0.5
shot "$options" options-list-items.png
xdotool mousemove --window "$options" 193 23 click 1
sleep 0.3
xdotool mousemove --window "$options" 148 79 click 1
xdotool mousemove --window "$options" 245 114 click 1
xdotool type --delay 20 'abcd1234'
xdotool mousemove --window "$options" 245 142 click 1
xdotool type --delay 20 'abcd1234'
# "データファイルを暗号化する", which a password being set enables: ticked for the picture, left
# unticked for the save.
xdotool key Tab space
sleep 0.5
shot "$options" options-startup-password.png
xdotool key space Return

# "閉じてロック", then the tray icon asks for the password; a wrong one first.
xdotool mousemove --window "$main" 286 9 click 1
sleep 0.8
xdotool key Down Return
sleep 0.8
tray_click 1
prompt="$(window '^Quillet3\.7$')"
xdotool windowfocus --sync "$prompt"
xdotool type --delay 20 'wrong'
xdotool key Return
sleep 0.5
shot "$prompt" prompt.png
xdotool key ctrl+a BackSpace
xdotool type --delay 20 'abcd1234'
xdotool key Return
sleep 1

# The tray menu, and the about box from its title line.
tray_click 3
import -window root -crop 260x110+764+0 +repage "$docs/tray-menu.png"
echo "screenshots: docs/tray-menu.png"
xdotool key Down Return
about="$(window '^バージョン情報$')"
sleep 0.5
shot "$about" about.png
xdotool key Escape
sleep 0.5

# "終了"; the sample data is not kept.
tray_click 3
xdotool key Up Return
sleep 1.5
xdotool key Escape
sleep 1

# A first start in a new folder, without the sample data ("いいえ"): the empty tree's hint.
rm -f "$work"/*.usi "$work"/Quillet3.cds* "$work"/Quillet3List.cds*
"$work/Quillet3" >/dev/null 2>&1 &
pids+=($!)
window '^Quillet v\.3\.7$' >/dev/null
sleep 1
xdotool key Tab Return
main="$(window '^Quillet v\.3\.7$')"
sleep 1
shot "$main" main-window-empty.png
tray_click 3
xdotool key Up Return
sleep 1.5

# The companion windows, built by a program of their own on made-up data.
"$build/tools/screens" "$docs"
