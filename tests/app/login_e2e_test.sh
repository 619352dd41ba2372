#!/usr/bin/env bash
# The real program against a marketplace that wants a login (the simulator with --login-token),
# on a desktop with a window manager (run it under scripts/desktop-session), driven with xdotool
# as a user drives it: the question box answered 否 and then 是, the cookie header value pasted
# into the dialog with 记住 ticked, the search done with the Cookie line on every search request;
# a restart that searches without asking; a remembered file others can read refused with a box;
# `--cookies FILE`. The config folder is a temporary one; the token is made up. Each wait is
# bounded (see scripts/desktop-lib).
#
# usage: desktop-session login_e2e_test.sh ZORVANE MARKETPLACE ARTIFACT_FOLDER
set -euo pipefail
# shellcheck source=../../scripts/desktop-lib
source "$(dirname "$0")/../../scripts/desktop-lib"
app=$1 simulator=$2 artifacts=$3
desktop_test_begin "$artifacts"

token=made-up-e2e-4d2b
export XDG_CONFIG_HOME=$work/config
saved=$XDG_CONFIG_HOME/zorvane/cookies.txt

# The marketplace is asked over https: a CA made for this test alone signs the simulator's
# certificate, and the program trusts it instead of the system's.
"$(dirname "$0")/../../scripts/throwaway-ca" "$work/tls"
"$simulator" --port 0 --login-token "$token" --page-kb 20 --log "$work/log" \
  --tls-cert "$work/tls/server.pem" --tls-key "$work/tls/server.key" >"$work/simulator.out" &
pids+=($!)
desktop_wait_until grep -q '(tls)' "$work/simulator.out" || fail "the simulator did not start"
port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\) (tls)$/\1/p' "$work/simulator.out")
export ZORVANE_CA_FILE=$work/tls/ca.pem
export ZORVANE_CONNECT_TO="s.taobao.com:443:127.0.0.1:$port"
export QT_QPA_PLATFORM=xcb

lines() { wc -l <"$work/log" 2>/dev/null || echo 0; }
more_lines_than() { (($(lines) > $1)); }
# The requests logged after line $1.
since() { tail -n +$(($1 + 1)) "$work/log"; }
searches_since() { since "$1" | grep '"target":"/search' || true; }
# True when every search request after line $1 carried cookie2=TOKEN, and there was one.
all_carry_token() {
  local searches; searches=$(searches_since "$1")
  [[ -n $searches ]] && ! grep -v "\[\"Cookie\",\"[^\"]*cookie2=$token" <<<"$searches" >/dev/null
}
logins_since() { since "$1" | grep -c '"target":"/member/login' || true; }

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
shown_() { found=$(visible "$1"); [[ -n $found ]]; }
wait_shown() { found=; desktop_wait_until shown_ "$1" || fail "no window \"$1\""; }
gone_() { [[ -z $(visible "$1") ]]; }
another_shown_() { found=$(visible "$1"); [[ -n $found && $found != "$2" ]]; }  # title, not this
press() {  # window, keys...: the window activated, then the keys
  local target=$1; shift
  xdotool windowactivate --sync "$target" 2>/dev/null || true
  xdotool key --delay 50 "$@"
}

start() {  # [arguments]: sets app_pid and window
  "$app" "$@" &
  app_pid=$!
  pids+=("$app_pid")
  desktop_wait_for_window "$app_pid" || fail "the main window did not appear"
}
search() {  # keyword: typed into 编辑框1 (296,16 128x24), then 按钮1 (256,56 80x32) clicked
  xdotool mousemove --window "$window" 360 28 click 1
  xdotool key --window "$window" ctrl+a BackSpace
  xdotool type --window "$window" --delay 20 "$1"
  xdotool mousemove --window "$window" 296 72 click 1
}
close_app() {
  desktop_close "$app_pid" "$window" || fail "the window manager's close was not acted on"
  ((exit_status == 0)) || fail "exit code $exit_status after the window was closed"
}

# 1. The wall, answered 否: the search ends, nothing is asked or stored.
start
mark=$(lines)
search 'dress~2/5'
wait_shown '无法识别页面'
box=$found
import -window root "$artifacts/login_question.png"
echo "screenshot: $artifacts/login_question.png"
press "$box" Tab Return  # 是 has the focus; Tab moves it to 否
# Then the offer to keep the page for a report, under the same title: 否 to it too.
desktop_wait_until another_shown_ '无法识别页面' "$box" || fail "no offer to keep the page after 否"
press "$found" Tab Return
desktop_wait_until gone_ '无法识别页面' || fail "the question stayed open after 否"
sleep 1
[[ -z $(visible '登录Cookie') ]] || fail "否 opened the dialog"
(($(logins_since "$mark") == 1)) || fail "after 否: $(logins_since "$mark") login pages, not 1"
[[ $(searches_since "$mark" | wc -l) == 1 ]] || fail "否 searched again"
[[ ! -e $saved ]] || fail "否 saved a file"

# 2. 是: the dialog; the header value pasted, 记住 ticked, 确定: the same keyword again, with
#    the cookie on every search request, and the file the user's alone.
mark=$(lines)
search 'dress~2/5'
wait_shown '无法识别页面'
press "$found" Return
wait_shown '登录Cookie'
dialog=$found
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 5 "Cookie: t=made-up-1; cookie2=$token"
press "$dialog" Tab space Tab Return  # to 记住, tick it, to 确定, press it
# The first page, then pages 1 and 2 after the wall's first page and its login page.
walled=$mark
desktop_wait_until more_lines_than $((walled + 4)) || fail "the search did not go on: $(since "$walled")"
sleep 2.5  # the pause after the last page
import -window root "$artifacts/login_after_import.png"
echo "screenshot: $artifacts/login_after_import.png"
after=$((walled + 2))  # the first search request and its login page
all_carry_token "$after" || fail "a search request without the cookie: $(searches_since "$after")"
(($(logins_since "$after") == 0)) || fail "the wall stood after the import"
offsets=$(searches_since "$after" | grep -o '"target":"[^"]*' | sed 's/.*&s=\([0-9]*\).*/\1/' | paste -sd, -)
[[ $offsets == 0,0,40 ]] || fail "offsets after the import: $offsets"
[[ $(stat -c %a "$saved") == 600 ]] || fail "the remembered file has mode $(stat -c %a "$saved")"
[[ $(stat -c %a "$XDG_CONFIG_HOME/zorvane") == 700 ]] || fail "the folder is open to others"
summary=$(visible '登录Cookie') || true
[[ -n $summary ]] && press "$summary" Return
close_app

# 3. A restart searches without asking: the remembered file is loaded at start-up.
start
mark=$(lines)
search 'skirt~1/3'
desktop_wait_until more_lines_than $((mark + 1)) || fail "the restarted search did not go on"
sleep 1.5
[[ -z $(visible '无法识别页面') ]] || fail "the restarted program asked again"
all_carry_token "$mark" || fail "after the restart: $(searches_since "$mark")"
(($(logins_since "$mark") == 0)) || fail "the wall stood after the restart"
close_app

# 4. A remembered file others can read is refused, with a box that says why, and not used.
chmod 644 "$saved"
"$app" &
app_pid=$!
pids+=("$app_pid")
wait_shown '登录Cookie'
import -window root "$artifacts/login_refused_file.png"
echo "screenshot: $artifacts/login_refused_file.png"
press "$found" Return
desktop_wait_for_window "$app_pid" || fail "the main window did not appear after the box"
mark=$(lines)
search 'skirt~1/3'
wait_shown '无法识别页面'
press "$found" Tab Return
(($(logins_since "$mark") == 1)) || fail "the refused file was used"
close_app
rm -f "$saved"

# 5. --cookies FILE: a cookies.txt of mixed domains imported at start-up.
{
  printf '# Netscape HTTP Cookie File\n'
  printf '#HttpOnly_.taobao.com\tTRUE\t/\tFALSE\t0\tcookie2\t%s\n' "$token"
  printf '.example.com\tTRUE\t/\tFALSE\t0\tother\tmade-up-2\n'
} >"$work/cookies.txt"
start --cookies "$work/cookies.txt"
mark=$(lines)
search 'skirt~1/3'
desktop_wait_until more_lines_than $((mark + 1)) || fail "the --cookies search did not go on"
sleep 1.5
[[ -z $(visible '无法识别页面') ]] || fail "asked despite --cookies"
all_carry_token "$mark" || fail "--cookies: $(searches_since "$mark")"
! since "$mark" | grep -q 'made-up-2' || fail "another site's cookie went to the marketplace"
close_app
echo "ok"
