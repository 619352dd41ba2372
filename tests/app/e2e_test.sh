#!/usr/bin/env bash
# The real program as a user runs it, on a desktop with a window manager (run it under
# scripts/desktop-session): the marketplace simulator on a free port, a keyword typed into
# 编辑框1 and 按钮1 clicked with xdotool, the requests checked in the simulator's log and a
# screenshot kept; then a second search closed by the window manager, as its close box does,
# after which the program must exit with 0. Each wait is bounded (see scripts/desktop-lib).
#
# usage: desktop-session e2e_test.sh ZORVANE MARKETPLACE ARTIFACT_FOLDER
set -euo pipefail
# shellcheck source=../../scripts/desktop-lib
source "$(dirname "$0")/../../scripts/desktop-lib"
app=$1 simulator=$2 artifacts=$3
desktop_test_begin "$artifacts"

gets() { grep -c '"method":"GET"' "$work/log" 2>/dev/null || true; }
# At least 40 ids, one a line, none empty.
clipboard_holds_ids() {
  local ids
  ids=$(timeout 5 xclip -o -selection clipboard 2>/dev/null) || return 1
  (($(grep -c . <<<"$ids") >= 40)) && ! grep -q '^$' <<<"$ids"
}
at_least_gets() { (( $(gets) >= $1 )); }

# The marketplace is asked over https: a CA made for this test alone signs the simulator's
# certificate, and the program trusts it instead of the system's.
"$(dirname "$0")/../../scripts/throwaway-ca" "$work/tls"
"$simulator" --port 0 --log "$work/log" \
  --tls-cert "$work/tls/server.pem" --tls-key "$work/tls/server.key" >"$work/simulator.out" &
pids+=($!)
desktop_wait_until grep -q '(tls)' "$work/simulator.out" || fail "the simulator did not start"
port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\) (tls)$/\1/p' "$work/simulator.out")
export ZORVANE_CA_FILE=$work/tls/ca.pem

ZORVANE_CONNECT_TO="s.taobao.com:443:127.0.0.1:$port" QT_QPA_PLATFORM=xcb "$app" &
app_pid=$!
pids+=("$app_pid")
desktop_wait_for_window "$app_pid" || fail "the main window did not appear"
[[ $(xdotool getwindowname "$window") == "Zorvane 免费版- byKelvaro工作室" ]] || fail "caption"

search() {  # keyword: typed into 编辑框1 (296,16 128x24), then 按钮1 (256,56 80x32) clicked
  xdotool mousemove --window "$window" 360 28 click 1
  xdotool key --window "$window" ctrl+a BackSpace
  xdotool type --window "$window" --delay 20 "$1"
  xdotool mousemove --window "$window" 296 72 click 1
}

# A whole search of 3 pages: the first page, then pages at 0, 40 and 80.
search 'dress~3/25'
desktop_wait_until at_least_gets 4 || fail "the search asked for $(gets) pages, not 4"
sleep 1.5  # the pause after the last page
import -window root "$artifacts/e2e_after_search.png"
echo "screenshot: $artifacts/e2e_after_search.png"
offsets=$(grep -o '"target":"[^"]*' "$work/log" | sed 's/.*&s=\([0-9]*\)#J_FilterTabBar$/\1/' | paste -sd, -)
[[ $offsets == 0,0,40,80 ]] || fail "offsets $offsets"
grep -q '"target":"/search?q=%64%72%65%73%73%7E%33%2F%32%35&commend=all' "$work/log" \
  || fail "the keyword did not reach the marketplace as typed"
grep -q '\["Host","s.taobao.com"\]' "$work/log" || fail "Host line"

# Closing the window in the middle of a long search ends the program, with 0: one request
# through the window manager, as the close box sends it, and no repeat. The ids copied with
# 复制全部旺旺 just before stay on the clipboard: the desktop's clipboard manager (xfsettingsd,
# as on an Xfce desktop) takes them over as the program ends.
search 'long~50'
# Page 2 asked for: page 1's 40 ids are in the list.
desktop_wait_until at_least_gets 7 || fail "the second search did not reach page 2"
desktop_start_clipboard_manager || fail "no clipboard manager"
xdotool mousemove --window "$window" 100 150 click 3  # 列表框1's context menu
sleep 0.5
xdotool key Down Return  # its first command, 复制全部旺旺
desktop_wait_until clipboard_holds_ids || fail "复制全部旺旺 put no ids on the clipboard"
desktop_close "$app_pid" "$window" || fail "the window manager's close was not acted on"
((exit_status == 0)) || fail "exit code $exit_status after the window was closed"
clipboard_holds_ids || fail "the copied ids were lost when the program ended"
echo "ok"
