#!/usr/bin/env bash
# Time to mail a wallpaper-sized GIF to a local aiosmtpd, SendMail against
# `curl --upload-file` of the very same message, in the same run.
#
#   bench/mail/measure.sh PATH/TO/mail_send_bench [RUNS]
#
# Prints three medians over RUNS (default 20) sends each:
#   - SendMail inside one process (the program's case: the library stays loaded),
#   - one SendMail per process (mail_send_bench --runs 1), and
#   - one curl command per send,
# the last two timed as whole processes the same way, alternating A B A B.
set -euo pipefail

bench=${1:?usage: measure.sh PATH/TO/mail_send_bench [RUNS]}
runs=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../../tests/support
work=$(mktemp -d)
server_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A 112 x 94 GIF with a full palette, about the size of a real wallpaper.
/usr/bin/convert -size 112x94 -seed 7 plasma:fractal -colors 256 "$work/korvimag.gif"
echo "attachment: $(stat -c %s "$work/korvimag.gif") bytes"

# The test server stops when its standard input closes: hold it open on fd 3.
mkdir "$work/store"
mkfifo "$work/server.in"
/usr/bin/python3 "$support/smtp_server.py" "$work/store" <"$work/server.in" >"$work/server.out" &
server_pid=$!
exec 3>"$work/server.in"
for _ in $(seq 100); do grep -q '^PORT ' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/^PORT /{print $2}' "$work/server.out")
[ -n "$port" ] || { echo "test server did not start" >&2; exit 1; }

"$bench" --attachment "$work/korvimag.gif" --write-eml "$work/message.eml"
echo "message: $(stat -c %s "$work/message.eml") bytes"

median() { sort -n | awk '{a[NR]=$1} END {m = NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2; printf "%.2f ms (min %.2f, max %.2f)", m, a[1], a[NR]}'; }
now_ns() { date +%s%N; }

"$bench" --server "127.0.0.1:$port" --attachment "$work/korvimag.gif" --runs "$runs"

: >"$work/lib.ms"; : >"$work/curl.ms"
for _ in $(seq "$runs"); do
  t0=$(now_ns)
  "$bench" --server "127.0.0.1:$port" --attachment "$work/korvimag.gif" --runs 1 >/dev/null
  t1=$(now_ns)
  curl -s --url "smtp://127.0.0.1:$port" --mail-from me@example.jp --mail-rcpt device@korvelin.example \
    --upload-file "$work/message.eml"
  t2=$(now_ns)
  awk -v a="$t0" -v b="$t1" 'BEGIN {print (b - a) / 1e6}' >>"$work/lib.ms"
  awk -v a="$t1" -v b="$t2" 'BEGIN {print (b - a) / 1e6}' >>"$work/curl.ms"
done
echo "one SendMail per process: median $(median <"$work/lib.ms")"
echo "one curl command per send:  median $(median <"$work/curl.ms")"
echo "mails received: $(ls "$work/store"/*.json | wc -l) (expected $((runs * 3)))"
