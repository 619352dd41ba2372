#!/usr/bin/env bash
# A keyword list split over two machines with GNU parallel, as the README shows it: one shard on
# this machine, one over ssh to 127.0.0.1 (an sshd of the test's own, on a free loopback port
# with throwaway keys), both against one marketplace simulator. The two output folders, joined
# by zorvane --merge, must equal one run's folder but for the times, and merged into one table,
# must hold the rows of its KEYWORD.csv files; a keyword whose file name begins with "." is kept.
# Where the ssh part cannot start the test says so and runs both shards here.
#
#   batch_parallel_test.sh BATCH_PROGRAM MARKETPLACE
set -euo pipefail
batch=$(realpath "$1")  # the same path on every machine: here, all share one disk
marketplace=$(realpath "$2")
work=$(mktemp -d /tmp/zorvane-parallel.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Over https, with a CA made for this test alone in place of the system's.
"$(dirname "$0")/../../scripts/throwaway-ca" "$work/tls"
export ZORVANE_CA_FILE=$work/tls/ca.pem
coproc SIMULATOR {
  exec "$marketplace" --port 0 --page-kb 16 --tls-cert "$work/tls/server.pem" \
    --tls-key "$work/tls/server.key"
}
pids+=("$SIMULATOR_PID")
read -r -t 10 line <&"${SIMULATOR[0]}" || fail "the marketplace simulator did not start"
read -r -t 10 line <&"${SIMULATOR[0]}" || fail "the marketplace simulator did not start"
line=${line% (tls)}
export ZORVANE_CONNECT_TO="s.taobao.com:443:127.0.0.1:${line##*:}"
# The page pause of the tests' batch program, in milliseconds: each machine keeps its own.
export ZORVANE_TEST_PAGE_PAUSE_MS=5
unset DISPLAY WAYLAND_DISPLAY

printf '%s\n' '连衣裙~3' 'dress~2' '无结果 女' 'a/b~1' '裙子~2/7' 'dress~login' '.shoes~1' '帽子~2' \
  >"$work/list.txt"

# --- sshd on loopback, for this test only -------------------------------------------------------
ssh_login=
start_sshd() {
  local sshd=/usr/sbin/sshd
  [[ -x $sshd ]] || { echo "no $sshd"; return 1; }
  command -v ssh >/dev/null || { echo "no ssh client"; return 1; }
  ssh-keygen -q -t ed25519 -N '' -f "$work/host_key" || return 1
  ssh-keygen -q -t ed25519 -N '' -f "$work/user_key" || return 1
  cp "$work/user_key.pub" "$work/authorized_keys"
  chmod 600 "$work/authorized_keys"
  # sshd checks this folder for its privilege separation when started as root.
  if [[ $(id -u) -eq 0 ]]; then mkdir -p /run/sshd; fi
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1:$port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
AllowUsers $(id -un)
CONFIG
  # Bounded in time, so that it goes even when this script is killed before its clean-up.
  timeout 300 "$sshd" -D -e -f "$work/sshd_config" </dev/null >"$work/sshd.log" 2>&1 &
  pids+=("$!")
  local ssh="ssh -p $port -i $work/user_key -o BatchMode=yes -o StrictHostKeyChecking=no"
  ssh+=" -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
  for _ in $(seq 50); do
    if $ssh "$(id -un)@127.0.0.1" true 2>/dev/null; then
      ssh_login="$ssh $(id -un)@127.0.0.1"
      return 0
    fi
    sleep 0.1
  done
  echo "sshd did not answer: $(tail -3 "$work/sshd.log")"
  return 1
}
# Called as it is (not in a subshell), so that the sshd it starts is this script's to stop.
if start_sshd >"$work/ssh_reason"; then
  printf '1/:\n1/%s\n' "$ssh_login" >"$work/sshloginfile"
else
  echo "NOTE: the ssh shard cannot start ($(cat "$work/ssh_reason")); both shards run on this" \
    "machine" >&2
  printf '1/:\n' >"$work/sshloginfile"
fi

# --- one run, then the same list in two shards ----------------------------------------------------
status=0
"$batch" --batch "$work/list.txt" --out "$work/single" --quiet || status=$?
[[ $status -eq 1 ]] || fail "the single run exited with $status, not 1 (the login wall)"

# Four keywords a shard; each shard is one (LIST, DIR) with DIR named by the job's number.
parallel --will-cite --pipe -N 4 --jobs 1 --sshloginfile "$work/sshloginfile" \
  --env ZORVANE_CONNECT_TO --env ZORVANE_CA_FILE --env ZORVANE_TEST_PAGE_PAUSE_MS --joblog "$work/joblog" \
  "$batch --batch - --out $work/shard-{#} --quiet" <"$work/list.txt" || true
cat "$work/joblog" >&2
if [[ -n $ssh_login ]]; then
  grep -qF -- "-p " "$work/joblog" || fail "no shard ran over ssh"
  awk -F'\t' 'NR > 1 && $2 == ":" { found = 1 } END { exit !found }' "$work/joblog" ||
    fail "no shard ran on this machine"
fi

# --- merged by zorvane --merge -------------------------------------------------------------------
[[ $(ls -d "$work"/shard-* | wc -l) -eq 2 ]] || fail "not two shards"
"$batch" --merge "$work"/shard-* --out "$work/merged" --quiet || fail "--merge exited with $?"
[[ -f $work/merged/.shoes~1.txt ]] || fail "the file whose name begins with . was not kept"

# Equal but for the times (columns 9 and 10) and the order of the rows.
untimed() { cut -f 1-8,11 "$1" | LC_ALL=C sort; }
diff <(untimed "$work/single/summary.tsv") <(untimed "$work/merged/summary.tsv") ||
  fail "the merged summary differs from the single run's"
rm "$work/single/summary.tsv" "$work/merged/summary.tsv"
# The list of sellers: the same but for the times each seller was first found.
untimed_list() { sed -e 's/[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9:]\{8\}Z//g' "$1"; }
diff <(untimed_list "$work/single/sellers.csv") <(untimed_list "$work/merged/sellers.csv") ||
  fail "the merged list of sellers differs from the single run's"
rm "$work/single/sellers.csv" "$work/merged/sellers.csv"
# The shards as one table: every row of the single run's KEYWORD.csv files, taken from the
# shards' own KEYWORD.csv (from the ids alone, page and position would be empty).
"$batch" --merge "$work"/shard-* --out "$work/all.csv" --quiet ||
  fail "--merge into a table exited with $?"
# The rows of tables, without byte-order mark, header and the time found, sorted.
found=',[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9:]\{8\}Z,'
rows() {
  sed -s -e '1s/^\xEF\xBB\xBF//' -e '/^keyword,page,position,/d' -e "s/$found/,,/" "$@" |
    LC_ALL=C sort
}
diff <(rows "$work"/single/*.csv "$work"/single/.*.csv) <(rows "$work/all.csv") ||
  fail "the merged table differs from the single run's tables"
# Each KEYWORD.csv without the time each seller was found.
for table in "$work"/single/*.csv "$work"/single/.*.csv "$work"/merged/*.csv "$work"/merged/.*.csv; do
  if [[ -f $table ]]; then sed -i "s/$found/,,/" "$table"; fi
done
[[ -f $work/merged/.shoes~1.csv ]] || fail "the table whose name begins with . was not kept"
diff -r "$work/single" "$work/merged" || fail "the merged files differ from the single run's"
echo "the merged folder equals the single run's"
