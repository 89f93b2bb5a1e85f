#!/usr/bin/env bash
# The mail module against curl, on local aiosmtpd servers made for the run.
#
#   bench/mail/measure.sh BUILD [RUNS]
#
# BUILD is a build folder made with -DKORVIMAG_BENCH=ON, with mail_send_bench, mail_cancel_bench
# and modules/korvimag-mail.so built. Prints, over RUNS (default 20) sends each:
#   1. sending the wallpaper over STARTTLS with a login: in one process as the program does it
#      (loading the module, the first send, the sends after it); then one process per send, the
#      module loaded and one mail sent, against one `curl --ssl-reqd --user … --upload-file` of
#      the very message the module sent, the two timed alike, alternating A B A B, and their
#      ratio pair by pair;
#   2. the time from cancel() to send() returning, against a server sitting on the final dot, and
#      from the main window's 中止 to the window taking input again (bench/session/cancel_bench);
#   3. the peak memory of one process sending a 10 MB attachment, against one sending the
#      wallpaper.
set -euo pipefail

build=${1:?usage: measure.sh BUILD [RUNS]}
bin=$build/bench/mail
runs=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../../tests/support
work=$(mktemp -d)
pids=()
cleanup() {
  for fd in 3 4; do eval "exec $fd>&-" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A test CA and a certificate from it for 127.0.0.1.
openssl req -x509 -days 2 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/ca.key" \
  -out "$work/ca.pem" -subj "/CN=Korvimag Bench CA" -addext basicConstraints=critical,CA:TRUE 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/server.key" \
  -out "$work/server.csr" -subj /CN=127.0.0.1 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null

# A 112 x 94 GIF with a full palette, about the size of a real wallpaper.
/usr/bin/convert -size 112x94 -seed 7 plasma:fractal -colors 256 "$work/korvimag.gif"
echo "attachment: $(stat -c %s "$work/korvimag.gif") bytes"

# start_server FD NAME OPTIONS...: a test server that stops when FD closes; its port in $port.
# Not run in $(...): the server would stop with that subshell.
start_server() {
  local fd=$1 name=$2
  shift 2
  mkdir "$work/$name"
  mkfifo "$work/$name.in"
  /usr/bin/python3 "$support/smtp_server.py" "$work/$name" "$@" <"$work/$name.in" >"$work/$name.out" &
  pids+=($!)
  eval "exec $fd>\"$work/$name.in\""
  for _ in $(seq 100); do grep -q '^PORT ' "$work/$name.out" 2>/dev/null && break; sleep 0.1; done
  port=$(awk '/^PORT /{print $2}' "$work/$name.out")
  [ -n "$port" ] || { echo "test server $name did not start" >&2; exit 1; }
}

start_server 3 login --starttls "$work/server.pem" "$work/server.key" --require-starttls --login taro bench-password
account=(--server "127.0.0.1:$port" --login taro --password bench-password --ca "$work/ca.pem")

median() { sort -n | awk '{a[NR]=$1} END {m = NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2; printf "%.2f", m}'; }
now_ns() { date +%s%N; }

echo "== 1. STARTTLS and a login"
"$bin/mail_send_bench" "${account[@]}" --attachment "$work/korvimag.gif" --runs "$runs"
# What the module sent, as the server stored it, is what curl sends.
cp "$work/login/0001.eml" "$work/message.eml"
echo "message: $(stat -c %s "$work/message.eml") bytes"
: >"$work/module.ms"; : >"$work/curl.ms"; : >"$work/ratio"
for _ in $(seq "$runs"); do
  t0=$(now_ns)
  "$bin/mail_send_bench" "${account[@]}" --attachment "$work/korvimag.gif" --runs 0 >/dev/null
  t1=$(now_ns)
  curl -s --url "smtp://127.0.0.1:$port" --ssl-reqd --cacert "$work/ca.pem" --user taro:bench-password \
    --mail-from me@example.jp --mail-rcpt device@korvelin.example --upload-file "$work/message.eml"
  t2=$(now_ns)
  awk -v a="$t0" -v b="$t1" 'BEGIN {print (b - a) / 1e6}' >>"$work/module.ms"
  awk -v a="$t1" -v b="$t2" 'BEGIN {print (b - a) / 1e6}' >>"$work/curl.ms"
  awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {print (b - a) / (c - b)}' >>"$work/ratio"
done
echo "one process per send (mail_send_bench --runs 0): median $(median <"$work/module.ms") ms"
echo "one curl command per send:                       median $(median <"$work/curl.ms") ms"
echo "module / curl, pair by pair:                     median $(median <"$work/ratio")"
echo "mails received: $(ls "$work/login"/*.json | wc -l) (expected $((runs * 3 + 1)))"

echo "== 2. cancel during a stall after the final dot"
login_port=$port
start_server 4 stall --stall-after-data
"$bin/mail_cancel_bench" --server "127.0.0.1:$port" --attachment "$work/korvimag.gif" --runs "$runs"
# The same from the user's side: the main window's 中止, until the window takes input again.
QT_QPA_PLATFORM=offscreen "$build/bench/session/cancel_bench" --server "127.0.0.1:$port" --runs 10 2>/dev/null

echo "== 3. peak memory of one send"
head -c $((10 * 1024 * 1024)) /dev/urandom >"$work/large.gif"
account=(--server "127.0.0.1:$login_port" --login taro --password bench-password --ca "$work/ca.pem")
for file in korvimag.gif large.gif; do
  /usr/bin/time -f "%M" -o "$work/rss" "$bin/mail_send_bench" "${account[@]}" --attachment "$work/$file" \
    --runs 0 >/dev/null
  echo "$file ($(stat -c %s "$work/$file") bytes): peak resident $(cat "$work/rss") KiB"
done
