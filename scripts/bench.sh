#!/usr/bin/env bash
# Benchmarks real jobs of the program against curl, wget and aria2c on nginx.
# Prints one table: median time, min-max, ours/peer as a speed ratio (above 1:
# ours is faster), peak memory; for the cases behind a delayed link also the
# connections each job used, its full TLS handshakes and the protocol.
#
#   RUNS=5 DELAYED_RUNS=3 bash scripts/bench.sh [case ...]   (default: all)
#
# On loopback (nginx on 127.0.0.1, plain http):
#   s  1000 images of 20 KiB       k  10 000 images of 1 KiB
#      both also with the history of series off (ours-history-off) and
#      with the check of received pictures off (ours-check-off)
#   m  100 images of 2 MiB         b  one file of 512 MiB
#   p  preview of a 6000×4000 photo
#   c  "Zkontrolovat složku" without the window over 10 000 distinct JPEGs of
#      about 100 KiB, one worker a core, against djpeg on the same files, one
#      process a core (xargs -P)
#   r  one file of 4 MiB with the rate limited to 512 KiB/s (max_speed)
#   t  thumbnails ("Náhledy série") of 1000 real 6-megapixel JPEGs, 128 px,
#      into an empty cache, one thread a core, against vipsthumbnail and
#      ImageMagick's convert -thumbnail with as many processes (vipsthumbnail
#      with one thread each, as our pool has); the peers run at nice 19 as
#      our pool's threads do
#   gw a series of 10 000 pictures in "Náhledy série" on an X server (Xvfb):
#      the time to open it, the worst stall of the window's thread while it
#      is scrolled from top to bottom, and its memory above the main window's
#   gj as s with 1000 real JPEGs, with "Náhledy série" open (ours-grid) and
#      closed (ours), through the real window on an X server (Xvfb), timed
#      from the click to the final box; ours-grid/ours above 1: the grid's
#      cost to the job
#   sw as s, through the real window on an X server (Xvfb), timed from the
#      click to the newest file, with a fresh window for each run
#   cli the command line (no window) against curl's globbing on one kept
#      connection, both timed as whole processes: the images of s on
#      loopback, and those of h behind the delayed link over plain http
#      (needs root, as h does)
# Behind a 20 ms round trip (https, nginx in a network namespace of its own):
#   h  200 images of 100 KiB       H  50 images of 2 MiB
# Behind a 50 ms round trip, in a run of its own (bash scripts/bench.sh h50):
#   h50  200 images of 100 KiB
# The delayed cases need root: they create two network namespaces joined by
# bench/delay_line.cpp (198.18.0.1 client, 198.18.0.2 server) and remove them
# at the end, also on error or interrupt. Nothing in the machine's own network
# namespace changes and no packet leaves the machine.
# TCP_CC=reno (or another the kernel allows in a namespace) sets the congestion
# control of both namespaces; by default they take the machine's. BBR paces
# each reply, so it reaches the client spread over time; reno or cubic send it
# in one burst, as many servers do.
# OURS_BEFORE=DIR, the build folder of another commit (configured as
# build-bench is, Release), measures a change against its past in one run:
# every row of ours and of the command line gets a twin labelled "-before"
# (ours-before, ours-1-before, cli-before, ...), run next to it (after it in
# odd runs, before it in even ones) on the same server and link with DIR's
# driver and command line. Its ours/peer is the twin's median over this
# build's: above 1, this build is faster.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
pixlovec_install nginx-light curl wget aria2 openssl iproute2 iputils-ping util-linux \
  libjpeg-turbo-progs imagemagick time xvfb xauth "${pixlovec_bench_packages[@]}"
pixlovec_install "${pixlovec_packages[@]}"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null

RUNS=${RUNS:-5}
DELAYED_RUNS=${DELAYED_RUNS:-$RUNS}
TCP_CC=${TCP_CC:-}
CASES=("$@")
[ ${#CASES[@]} -gt 0 ] || CASES=(s k m b p c r t gw gj h H)
DRIVER=$PWD/build-bench/bench/pixlovec_bench_driver
GRID=$PWD/build-bench/bench/pixlovec_grid_bench
DELAY_LINE=$PWD/build-bench/bench/pixlovec_delay_line
CLI=$PWD/build-bench/app/pixlovec
OURS_BEFORE=${OURS_BEFORE:-}
BEFORE_DRIVER=""
BEFORE_CLI=""
if [ -n "$OURS_BEFORE" ]; then
  OURS_BEFORE=$(cd "$OURS_BEFORE" && pwd)
  cmake --build "$OURS_BEFORE" -j"$(nproc)" >/dev/null
  BEFORE_DRIVER=$OURS_BEFORE/bench/pixlovec_bench_driver
  BEFORE_CLI=$OURS_BEFORE/app/pixlovec
  if [ ! -x "$BEFORE_DRIVER" ] || [ ! -x "$BEFORE_CLI" ]; then
    echo "bench: OURS_BEFORE=$OURS_BEFORE holds no bench driver and command line" >&2
    exit 1
  fi
fi
# The commit a build folder was made from, for the table's heading.
build_commit() {
  local src
  src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt")
  git -C "$src" describe --always --dirty 2>/dev/null || echo "unknown"
}
export QT_QPA_PLATFORM=offscreen
# Thumbnails ("Náhledy série") go to a cache of the run's own, set below.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy

want() { [[ " ${CASES[*]} " == *" $1 "* ]]; }
# Median, min and max of one number a line.
median() { sort -g | awk '{a[NR]=$1} END {n=NR; printf "%s %s %s", (n%2)?a[(n+1)/2]:(a[n/2]+a[n/2+1])/2, a[1], a[n]}'; }
delayed=false
{ want h || want H || want h50 || want cli; } && delayed=true
if $delayed && [ "$(id -u)" -ne 0 ]; then
  echo "bench: the cases h, H, h50 and cli create network namespaces and need root" >&2
  exit 1
fi
# The delay of the link each way; h50's link is slower than h's and H's.
link_ms=10
if want h50; then
  if want h || want H || want cli; then
    echo "bench: h50 needs a run of its own (its link has another delay)" >&2
    exit 1
  fi
  link_ms=25
fi

work=$(mktemp -d /tmp/pixlovec-bench.XXXXXX)
chmod 755 "$work"
nginx_pid=""
tls_nginx_pid=""
xvfb_pid=""
delay_pid=""
ns_c=pixlovec-bench-c-$$
ns_s=pixlovec-bench-s-$$
run_pid=""
cleanup() {
  set +e
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null
  # Whatever this script started in its namespaces: a run in progress, nginx,
  # the delay line.
  local ns pid
  for ns in "$ns_c" "$ns_s"; do
    [ -e "/run/netns/$ns" ] || continue
    for pid in $(ip netns pids "$ns"); do
      [ "$pid" = "$delay_pid" ] || kill "$pid" 2>/dev/null
    done
  done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
  [ -n "$tls_nginx_pid" ] && kill "$tls_nginx_pid" 2>/dev/null
  if [ -n "$delay_pid" ]; then
    kill -TERM "$delay_pid" 2>/dev/null
    wait "$delay_pid" 2>/dev/null
  fi
  # A namespace lives on while a process is in it: the ones above are gone.
  [ -e "/run/netns/$ns_c" ] && ip netns del "$ns_c"
  [ -e "/run/netns/$ns_s" ] && ip netns del "$ns_s"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# --- data ---------------------------------------------------------------
www=$work/www
export XDG_CACHE_HOME=$work/cache
mkdir -p "$www"/{s,k,m,b,r,h,H,h50,link} "$work/tmp" "$work/out"
{ want s || want sw || want cli; } && (cd "$www/s" && head -c $((1000 * 20480)) /dev/urandom | split -b 20480 -d -a 4 --additional-suffix=.jpg - img)
want k && (cd "$www/k" && head -c $((10000 * 1024)) /dev/urandom | split -b 1024 -d -a 5 --additional-suffix=.jpg - img)
want m && (cd "$www/m" && head -c $((100 * 2097152)) /dev/urandom | split -b 2097152 -d -a 3 --additional-suffix=.jpg - img)
want b && head -c $((512 * 1048576)) /dev/urandom > "$www/b/big1.bin"
want r && head -c $((4 * 1048576)) /dev/urandom > "$www/r/rate1.bin"
{ want h || want cli; } && (cd "$www/h" && head -c $((200 * 102400)) /dev/urandom | split -b 102400 -d -a 3 --additional-suffix=.jpg - img)
want h50 && (cd "$www/h50" && head -c $((200 * 102400)) /dev/urandom | split -b 102400 -d -a 3 --additional-suffix=.jpg - img)
want H && (cd "$www/H" && head -c $((50 * 2097152)) /dev/urandom | split -b 2097152 -d -a 3 --additional-suffix=.jpg - img)
# Random bytes stand for pictures that the program saves as they come (no
# known type). One in 65536 would begin with a picture's signature ("BM") by
# chance, and be refused as a damaged picture: every file begins with "R".
for d in s k m h h50 H; do
  [ -n "$(ls -A "$www/$d")" ] && (cd "$www/$d" && perl -e 'for (@ARGV) { open(my $f, "+<", $_) or die; print $f "R"; close $f }' img*)
done
if $delayed; then
  head -c $((16 * 1048576)) /dev/urandom > "$www/link/16M.bin"
  head -c $((128 * 1048576)) /dev/urandom > "$www/link/128M.bin"
fi
if want c; then
  # Five photos of about 100 KiB, and 10 000 files made of them, each with a
  # comment of its own after the start marker, so that none is the same
  # picture as another (the check would call it a placeholder).
  mkdir -p "$work/c"
  for i in 1 2 3 4 5; do
    convert -size 720x540 "plasma:fractal" -seed "$i" -attenuate 0.3 +noise Gaussian -quality 88 "$work/c-base$i.jpg"
  done
  perl -e '
    my ($dir, @bases) = @ARGV;
    my @bytes = map { local $/; open(my $f, "<:raw", $_) or die; <$f> } @bases;
    for my $i (0 .. 9999) {
      my $b = $bytes[$i % @bytes];
      my $text = sprintf("pixlovec bench %05d", $i);
      my $com = "\xFF\xFE" . pack("n", length($text) + 2) . $text;
      open(my $out, ">:raw", sprintf("%s/x%05d.jpg", $dir, $i)) or die;
      print $out substr($b, 0, 2), $com, substr($b, 2);
      close $out;
    }' "$work/c" "$work"/c-base?.jpg
  ls -d "$work"/c/x*.jpg > "$work/c.list"
fi
# Real pictures, made with Qt's JPEG writer at quality 90: photographs' detail
# (gradients, shapes, grain). Copies of 20 distinct ones for t; 1000 distinct
# ones for gj, since a job takes a repeated picture for a placeholder.
if want t; then
  "$GRID" make "$work/t" 1000 3000 2000 20
  ls -d "$work"/t/*.jpg > "$work/t.list"
fi
want gw && "$GRID" make "$work/gw" 10000 320 240 50
if want gj; then
  mkdir -p "$www/g"
  "$GRID" make "$www/g" 1000 400 300
fi
if want p; then
  convert -size 6000x4000 gradient:skyblue-darkgreen -attenuate 0.4 +noise Gaussian -quality 90 "$work/photo.jpg"
fi
chmod -R a+rX "$www"

# --- server on loopback -------------------------------------------------
nginx_common() {   # the parts both servers share
  cat <<NGINX
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  types { }
  default_type application/octet-stream;
NGINX
}
start_nginx() {    # config, pid file, then the command prefix to run it with
  local conf=$1 pidfile=$2; shift 2
  "$@" nginx -c "$conf" -p "$work"
  for _ in $(seq 50); do [ -s "$pidfile" ] && break; sleep 0.1; done
  cat "$pidfile"
}

port=18080
while (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; do port=$((port + 1)); done
cat > "$work/nginx.conf" <<NGINX
worker_processes 1;
error_log $work/nginx-error.log;
pid $work/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
$(nginx_common)
  server { listen 127.0.0.1:$port; root $www; }
}
NGINX
nginx_pid=$(start_nginx "$work/nginx.conf" "$work/nginx.pid")
base=http://127.0.0.1:$port

# --- the delayed link and its server --------------------------------------
client_ip=198.18.0.1
server_ip=198.18.0.2
in_client=(nsenter "--net=/run/netns/$ns_c")
in_server=(nsenter "--net=/run/netns/$ns_s")
must() {   # runs a set-up step; on failure names it and its error, and stops
  if ! "$@" 2>"$work/step.err"; then
    echo "bench: failed: $* — $(cat "$work/step.err")" >&2
    exit 1
  fi
}
rtt_ms=""
tcp_cc=""
link_mibs=""
if $delayed; then
  must ip netns add "$ns_c"
  must ip netns add "$ns_s"
  if [ -n "$TCP_CC" ]; then
    must ip netns exec "$ns_c" sysctl -qw net.ipv4.tcp_congestion_control="$TCP_CC"
    must ip netns exec "$ns_s" sysctl -qw net.ipv4.tcp_congestion_control="$TCP_CC"
  fi
  tcp_cc=$(ip netns exec "$ns_s" sysctl -n net.ipv4.tcp_congestion_control)
  # link_ms each way; a bound on its queue and on its life should this
  # script be killed without its cleanup.
  "${in_client[@]}" "$DELAY_LINE" --delay-ms "$link_ms" --max-queue 8192 --seconds 10800 \
    pxb0 "/run/netns/$ns_s" pxb0 2>"$work/delay-line.log" &
  delay_pid=$!
  for _ in $(seq 50); do ip -n "$ns_s" link show pxb0 >/dev/null 2>&1 && break; sleep 0.1; done
  if ! ip -n "$ns_s" link show pxb0 >/dev/null 2>&1; then
    echo "bench: the delay line did not start: $(cat "$work/delay-line.log")" >&2
    exit 1
  fi
  for side in "$ns_c $client_ip $server_ip" "$ns_s $server_ip $client_ip"; do
    read -r ns here there <<<"$side"
    must ip -n "$ns" link set lo up
    must ip -n "$ns" link set pxb0 mtu 1500 txqueuelen 1000 addrgenmode none
    must ip -n "$ns" addr add "$here" peer "$there" dev pxb0
    must ip -n "$ns" link set pxb0 up
  done

  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=$server_ip" -addext "subjectAltName=IP:$server_ip" \
    -keyout "$work/bench.key" -out "$work/bench.crt" 2>/dev/null
  cat > "$work/nginx-tls.conf" <<NGINX
worker_processes 1;
error_log $work/nginx-tls-error.log;
pid $work/nginx-tls.pid;
events { worker_connections 1024; }
http {
  log_format bench '\$connection \$ssl_session_reused \$server_protocol \$status \$request_uri';
  access_log $work/access.log bench;
$(nginx_common)
  keepalive_timeout 75s;
  ssl_certificate $work/bench.crt;
  ssl_certificate_key $work/bench.key;
  ssl_session_cache shared:bench:10m;
  ssl_session_timeout 1h;
  server {
    listen $server_ip:443 ssl http2;
    listen $server_ip:80;
    root $www;
  }
}
NGINX
  tls_nginx_pid=$(start_nginx "$work/nginx-tls.conf" "$work/nginx-tls.pid" "${in_server[@]}")

  # The round trip as ping sees it, and what the link carries on one kept
  # connection: the difference of two sizes, so set-up and slow start cancel.
  rtt_ms=$("${in_client[@]}" ping -c 20 -i 0.05 -q "$server_ip" | sed -nE 's|.*= [0-9.]+/([0-9.]+)/.*|\1|p')
  [ -n "$rtt_ms" ] || { echo "bench: no ping through the delay line" >&2; exit 1; }
  awk -v r="$rtt_ms" -v w=$((2 * link_ms)) 'BEGIN { exit !(r < w - 0.5 || r > w + 3) }' &&
    echo "bench: the round trip is $rtt_ms ms, not about $((2 * link_ms)) ms: the figures below are off" >&2
  fetch_secs() {
    "${in_client[@]}" curl -s -w '%{time_total}\n' -o /dev/null "http://$server_ip/link/$1" \
      -o /dev/null "http://$server_ip/link/$1" | tail -1
  }
  for _ in 1 2 3; do
    echo "$(fetch_secs 16M.bin) $(fetch_secs 128M.bin)"
  done > "$work/link"
  link_mibs=$(awk '{ print 112 / ($2 - $1) }' "$work/link" | median | awk '{ printf "%.0f", $1 }')
fi

# --- measuring ----------------------------------------------------------
# Each run gets a fresh empty folder. Prints "seconds peak_kb ...".
fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; }
timed() {   # a peer: wall time of the whole command, peak RSS from time(1)
  fresh
  local t0 t1
  t0=$(date +%s%N)
  "${RUN_IN[@]}" /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/peer.err" ||
    { echo "peer failed: $* — $(tail -3 "$work/peer.err")" >&2; exit 1; }
  t1=$(date +%s%N)
  echo "$(awk -v n=$((t1 - t0)) 'BEGIN{printf "%.6f", n/1e9}') $(cat "$work/rss")"
}
ours() {    # the window's job, Start to the final box, as the driver reports it
  local parallel=$1; shift
  fresh
  # The user's setting for transfers at once, in a configuration of its own.
  local conf=$work/config-$parallel
  mkdir -p "$conf/Pixlovec"
  # OURS_CONF: further settings of a case, one key=value a line.
  printf '[General]\nparallel=%s\n%s' "$parallel" "${OURS_CONF:-}" > "$conf/Pixlovec/Pixlovec.conf"
  local line
  # OURS_ENV: further environment of a case, for the driver's own switches.
  # OURS_DRIVER: another build's driver (the twins of OURS_BEFORE).
  line=$("${RUN_IN[@]}" env XDG_CONFIG_HOME="$conf" XDG_DATA_HOME="$conf/data" ${CAFILE:+PIXLOVEC_BENCH_CAFILE=$CAFILE} ${OURS_ENV:-} "${OURS_DRIVER:-$DRIVER}" "$@" 2>/dev/null)
  [[ $line == *result=ok* ]] || { echo "driver failed: $line" >&2; exit 1; }
  [[ $line != *images=* || $line == *parallel=$parallel\ * ]] ||
    { echo "driver did not see parallel=$parallel: $line" >&2; exit 1; }
  local secs peak idle stall
  secs=$(sed -E 's/.*seconds=([0-9.]+).*/\1/' <<<"$line")
  # OURS_TIME=newest: from the click to the newest file, as a user sees it.
  [ "${OURS_TIME:-}" = newest ] && secs=$(sed -E 's/.*to_newest_file=([0-9.]+).*/\1/' <<<"$line")
  peak=$(sed -E 's/.*peak_kb=([0-9]+).*/\1/' <<<"$line")
  idle=$(sed -nE 's/.*idle_kb=([0-9]+).*/\1/p' <<<"$line")
  stall=$(sed -nE 's/.*worst_stall_ms=([0-9.]+).*/\1/p' <<<"$line")
  echo "$secs $peak ${idle:-} ${stall:-}"
}

# The server's view of one job, from its access log: a request to /mark before
# and after; nginx numbers every accepted connection, so the numbers between
# the marks count connections even if they carried no request.
mark() { "${in_client[@]}" curl -s -o /dev/null "http://$server_ip/mark"; }
log_from=0
log_begin() { log_from=$(stat -c %s "$work/access.log"); mark; }
log_end() {   # prints "accepted used full protocols"
  mark
  tail -c +$((log_from + 1)) "$work/access.log" | awk '
    $5 == "/mark" { m[++k] = $1; next }
    { if (!($1 in used)) { used[$1] = 1; n++; if ($2 != "r") full++ }; proto[$3] = 1 }
    END {
      p = ""; for (x in proto) p = p (p == "" ? "" : ",") x
      printf "%d %d %d %s", m[2] - m[1] - 1, n, full, (p == "" ? "-" : p) }'
}

declare -A results
declare -A server_view
# Our job with one thing turned off, against the defaults (the row "ours"):
# what that thing costs. A ratio of 0.97 or more keeps it within 3 %.
declare -A VARIANT_CONF=([ours-history-off]=$'history=false\n')
declare -A VARIANT_ENV=([ours-check-off]=PIXLOVEC_BENCH_NO_PICTURE_CHECK=1 [ours-grid]=PIXLOVEC_BENCH_GRID=1)
record() { results[$1]+="$2"$'\n'; }

stats() {   # median, min, max of column 1, then the median of column 2
  local in
  in=$(cat)
  echo "$(awk '{print $1}' <<<"$in" | median) $(awk '{print $2}' <<<"$in" | median | cut -d' ' -f1)"
}
spread() {  # one column of the server's view over the runs: "5" or "5–6"
  awk -v c="$1" 'NF { v = $c; if (lo == "" || v < lo) lo = v; if (hi == "" || v > hi) hi = v }
    END { print (lo == hi) ? lo : lo "–" hi }'
}

# name, count, unit bytes, runs, then "label|reference|command" entries. A
# label ours-N runs the window with N transfers at once ("ours" means 1); the
# reference is the row the ratio compares with.
run_case() {
  local name=$1 count=$2 bytes=$3 runs=$4; shift 4
  local i entry label ref cmd
  # Each of ours next to its twin of the other build. Of two runs in a row the
  # second was a few per cent faster, whichever build it was: the twin goes
  # first in every other run.
  local rows=("$@") swapped=("$@")
  if [ -n "$OURS_BEFORE" ]; then
    rows=()
    swapped=()
    for entry in "$@"; do
      IFS='|' read -r label ref cmd <<<"$entry"
      if [[ $label == ours* || $label == cli ]]; then
        local twin="$label-before|$label|${cmd//"$CLI"/"$BEFORE_CLI"}"
        rows+=("$entry" "$twin")
        swapped+=("$twin" "$entry")
      else
        rows+=("$entry")
        swapped+=("$entry")
      fi
    done
    set -- "${rows[@]}"
  fi
  for i in $(seq "$runs"); do
    local order=("${rows[@]}")
    ((i % 2)) || order=("${swapped[@]}")
    for entry in "${order[@]}"; do
      IFS='|' read -r label ref cmd <<<"$entry"
      [ -n "$SERVER_LOG" ] && log_begin
      local own=$label driver=$DRIVER
      if [ -n "$OURS_BEFORE" ] && [[ $label == *-before ]]; then
        own=${label%-before}
        driver=$BEFORE_DRIVER
      fi
      local n=${own#ours}
      n=${n#-}
      [[ $n =~ ^[0-9]+$ ]] || n=1
      # In the background and waited for, so that an interrupt is taken at
      # once, not after a run of half a minute; a failed run stops the script.
      if [[ $label == ours* ]]; then
        OURS_DRIVER=$driver OURS_CONF="${OURS_CONF:-}${VARIANT_CONF[$own]:-}" OURS_ENV="${VARIANT_ENV[$own]:-}" \
          eval "ours $n $cmd" > "$work/row" &
      else
        eval "timed $cmd" > "$work/row" &
      fi
      run_pid=$!
      wait "$run_pid"
      run_pid=""
      record "$name/$label" "$(cat "$work/row")"
      [ -n "$SERVER_LOG" ] && server_view[$name/$label]+="$(log_end)"$'\n'
    done
  done
  for entry in "$@"; do
    IFS='|' read -r label ref cmd <<<"$entry"
    local ref_med
    ref_med=$(printf '%s' "${results[$name/$ref]}" | stats | cut -d' ' -f1)
    read -r med lo hi mem <<<"$(printf '%s' "${results[$name/$label]}" | stats)"
    local rate
    if [ "$name" = p ]; then
      rate=$(awk -v t="$med" 'BEGIN{printf "%.1f ms", t*1000}')
    elif [ "$name" = r ]; then
      rate=$(awk -v t="$med" -v b="$bytes" -v l="$RATE_LIMIT_KIB" 'BEGIN{printf "%.0f KiB/s (limit %d KiB/s)", b/t/1024, l}')
    elif [ "$name" = m ] || [ "$name" = H ]; then
      rate=$(awk -v t="$med" -v n="$count" -v b="$bytes" 'BEGIN{printf "%.0f images/s, %.0f MiB/s", n/t, n*b/t/1048576}')
    elif [ "$count" -gt 1 ]; then
      rate=$(awk -v t="$med" -v n="$count" 'BEGIN{printf "%.0f images/s", n/t}')
    else
      rate=$(awk -v t="$med" -v b="$bytes" 'BEGIN{printf "%.0f MiB/s", b/t/1048576}')
    fi
    local conns="—" full="—" proto="—"
    if [ -n "$SERVER_LOG" ]; then
      local view=${server_view[$name/$label]}
      conns=$(spread 1 <<<"$view")
      local used
      used=$(spread 2 <<<"$view")
      [ "$used" = "$conns" ] || conns="$conns ($used with requests)"
      full=$(spread 3 <<<"$view")
      proto=$(awk 'NF { print $4 }' <<<"$view" | sort -u | paste -sd' ')
    fi
    printf '| %s | %s | %s | %.3f s | %.3f–%.3f s | %s | %.1f MB | %s | %s | %s |\n' "$name" "$label" "$rate" "$med" \
      "$lo" "$hi" "$(awk -v o="$ref_med" -v p="$med" 'BEGIN{printf "%.2f", p/o}')" \
      "$(awk -v k="$mem" 'BEGIN{print k/1024}')" "$conns" "$full" "$proto"
  done
  # The window's own cost while it works: many small images (s) load the main
  # thread with rows, one big file (b) with progress.
  if [ "$name" = s ] || [ "$name" = b ]; then
    for label in ours ${OURS_BEFORE:+ours-before}; do
      printf '%s' "${results[$name/$label]}" | awk -v n="$name" -v l="$label" '{ if ($2-$3 > d) d=$2-$3; if ($4 > s) s=$4 } END {
        printf "(%s) %s: peak memory %.1f MB above the idle window; worst main-thread stall %.1f ms\n", n, l, d/1024, s }'
    done
  fi
}

echo "Pixlovec benchmark, $(date -u +%F), $(nproc) cores, $(awk '/MemTotal/{printf "%.0f GiB", $2/1048576}' /proc/meminfo), $RUNS runs each on loopback, $DELAYED_RUNS behind the delayed link; load average at the start $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$OURS_BEFORE" ]; then
  echo "Ours: this build ($(build_commit build-bench)); the rows -before: $OURS_BEFORE ($(build_commit "$OURS_BEFORE")), each run next to its row, in turn after and before it."
fi
if $delayed; then
  echo "Delayed link: ping round trip ${rtt_ms} ms ($link_ms ms each way), one kept connection carries ${link_mibs} MiB/s; TCP congestion control $tcp_cc."
  echo "ours/peer compares with ours-1 for the one-at-a-time peers and with ours-5 for the parallel ones."
fi
echo
echo "| case | program | rate | median | min–max | ours/peer | peak memory | connections | full TLS handshakes | protocol |"
echo "|---|---|---|---|---|---|---|---|---|---|"
o=$work/out
RUN_IN=()
CAFILE=""
SERVER_LOG=""
{ want s || want sw; } && for i in $(seq -w 0000 0999); do echo "$base/s/img$i.jpg"; done > "$work/s.list"
if want s; then
  run_case s 1000 0 "$RUNS" \
    "ours|ours|job $base/s/img0000.jpg $base/s/img0999.jpg $o x 4 0" \
    "ours-history-off|ours|job $base/s/img0000.jpg $base/s/img0999.jpg $o x 4 0" \
    "ours-check-off|ours|job $base/s/img0000.jpg $base/s/img0999.jpg $o x 4 0" \
    "curl-http1.0|ours|curl -s --http1.0 -o '$o/#1.jpg' '$base/s/img[0000-0999].jpg'" \
    "curl-keepalive|ours|curl -s -o '$o/#1.jpg' '$base/s/img[0000-0999].jpg'" \
    "wget|ours|wget -q -P $o -i $work/s.list"
fi
# An X server of the run's own (Xvfb) of the size given, on $xdisplay.
start_x() {
  xdisplay=:$((90 + $$ % 100))
  Xvfb "$xdisplay" -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${xdisplay#:}" ] && break; sleep 0.1; done
}
stop_x() {
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}
if want sw; then
  # The real window on an X server, as the user has it: every row and label
  # is drawn. A display of its own for this run.
  start_x 1024x768
  RUN_IN=(env QT_QPA_PLATFORM=xcb DISPLAY="$xdisplay")
  OURS_TIME=newest
  run_case sw 1000 0 "$RUNS" \
    "ours|ours|job $base/s/img0000.jpg $base/s/img0999.jpg $o x 4 0" \
    "curl-keepalive|ours|curl -s -o '$o/#1.jpg' '$base/s/img[0000-0999].jpg'" \
    "wget|ours|wget -q -P $o -i $work/s.list"
  RUN_IN=()
  OURS_TIME=""
  stop_x
fi
# The command line as a script or a timer runs it: the program started for the
# job and ended with it, quiet, with a configuration of its own (the
# defaults: one image at a time, each asked for before the one before it ends).
cli_conf=$work/config-cli
mkdir -p "$cli_conf/Pixlovec"
printf '[General]\n' > "$cli_conf/Pixlovec/Pixlovec.conf"
if want cli; then
  run_case cli-s 1000 0 "$RUNS" \
    "cli|cli|env XDG_CONFIG_HOME=$cli_conf XDG_DATA_HOME=$cli_conf/data $CLI -q -o $o $base/s/img0000.jpg $base/s/img0999.jpg" \
    "curl-keepalive|cli|curl -s -o '$o/#1.jpg' '$base/s/img[0000-0999].jpg'"
fi
if want k; then
  run_case k 10000 0 "$RUNS" \
    "ours|ours|job $base/k/img00000.jpg $base/k/img09999.jpg $o x 5 0" \
    "ours-history-off|ours|job $base/k/img00000.jpg $base/k/img09999.jpg $o x 5 0" \
    "ours-check-off|ours|job $base/k/img00000.jpg $base/k/img09999.jpg $o x 5 0" \
    "curl-http1.0|ours|curl -s --http1.0 -o '$o/#1.jpg' '$base/k/img[00000-09999].jpg'"
fi
if want m; then
  run_case m 100 2097152 "$RUNS" \
    "ours|ours|job $base/m/img000.jpg $base/m/img099.jpg $o x 3 0" \
    "curl-http1.0|ours|curl -s --http1.0 -o '$o/#1.jpg' '$base/m/img[000-099].jpg'"
fi
if want b; then
  run_case b 1 $((512 * 1048576)) "$RUNS" \
    "ours|ours|job $base/b/big1.bin $base/b/other1.bin $o x 1 1" \
    "curl|ours|curl -s -o $o/big.bin $base/b/big1.bin"
fi
if want p; then
  run_case p 1 0 "$RUNS" \
    "ours|ours|preview $work/photo.jpg" \
    "djpeg-1/8|ours|djpeg -scale 1/8 -outfile /dev/null $work/photo.jpg"
fi

if want c; then
  run_case c 10000 0 "$RUNS" \
    "ours|ours|check $work/c x 5 0" \
    "djpeg|ours|xargs -a $work/c.list -P $(nproc) -n 1 djpeg -outfile /dev/null"
  echo "(c) $(du -sh "$work/c" | cut -f1) in $(wc -l < "$work/c.list") files, $(nproc) workers / processes at once"
fi

if want t; then
  run_case t 1000 0 "$RUNS" \
    "pixlovec-pool|pixlovec-pool|env XDG_CACHE_HOME=$o/cache $GRID thumbs $work/t 128" \
    "vipsthumbnail|pixlovec-pool|env VIPS_CONCURRENCY=1 nice -n 19 xargs -a $work/t.list -P $(nproc) -n 50 vipsthumbnail -s 128 -o $o/%s.png" \
    "convert-thumbnail|pixlovec-pool|nice -n 19 xargs -a $work/t.list -P $(nproc) -I{} sh -c 'exec /usr/bin/convert \"\$1\" -thumbnail 128x128 \"\$2/\${1##*/}.png\"' _ {} $o"
  echo "(t) $(du -sh "$work/t" | cut -f1) in $(wc -l < "$work/t.list") files of 3000×2000, $(nproc) threads / processes at once, into an empty cache each run"
fi
if want gw; then
  start_x 1280x1024
  for _ in $(seq "$RUNS"); do
    rm -rf "$work/gw-conf"
    env XDG_CONFIG_HOME="$work/gw-conf" XDG_DATA_HOME="$work/gw-conf/data" XDG_CACHE_HOME="$work/gw-conf/cache" \
      QT_QPA_PLATFORM=xcb DISPLAY="$xdisplay" "$GRID" open "$work/gw" 2>/dev/null
  done > "$work/gw.rows"
  col() { sed -E "s/.*$1=([0-9.]+).*/\1/" "$work/gw.rows" | median; }
  read -r om olo ohi <<<"$(col open_ms)"
  read -r sm slo shi <<<"$(col worst_stall_ms)"
  read -r mm mlo mhi <<<"$(col grid_peak_above_kb)"
  echo "(gw) $(sed -E 's/.*cells=([0-9]+).*/\1/' "$work/gw.rows" | head -1) cells, $RUNS runs (median, min–max):" \
    "opened in $om ms ($olo–$ohi); worst stall while scrolling $sm ms ($slo–$shi);" \
    "memory above the main window $(awk -v k="$mm" 'BEGIN{printf "%.1f", k/1024}') MB ($(awk -v a="$mlo" -v b="$mhi" 'BEGIN{printf "%.1f–%.1f", a/1024, b/1024}'))"
  stop_x
fi
if want gj; then
  # On an X server, room for the main window and the grid beside it: every
  # cell that changes in sight is drawn and sent to the screen.
  start_x 1920x1080
  RUN_IN=(env QT_QPA_PLATFORM=xcb DISPLAY="$xdisplay")
  run_case gj 1000 0 "$RUNS" \
    "ours|ours|job $base/g/img00001.jpg $base/g/img01000.jpg $o x 5 1" \
    "ours-grid|ours|job $base/g/img00001.jpg $base/g/img01000.jpg $o x 5 1"
  RUN_IN=()
  stop_x
  # The two rows ran in pairs, next to each other: the ratio within each pair
  # leaves out the machine's own swings from one minute to the next.
  echo "(gj) open/closed within each of the $RUNS pairs of runs:" \
    "$(paste <(printf '%s' "${results[gj/ours]}" | awk '{print $1}') \
             <(printf '%s' "${results[gj/ours-grid]}" | awk '{print $1}') |
       awk '{print $2 / $1}' | sort -g |
       awk '{r[NR] = $1} END {q = int((NR + 3) / 4); printf "median %.3f, quartiles %.3f–%.3f", (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2, r[q], r[NR + 1 - q]}')"
fi

# The rate limit: the job's receive rate against the limit set, one transfer.
# curl's own --limit-rate on the same file for comparison.
RATE_LIMIT_KIB=512
if want r; then
  OURS_CONF="max_speed=$RATE_LIMIT_KIB"$'\n'
  run_case r 1 $((4 * 1048576)) "$RUNS" \
    "ours|ours|job $base/r/rate1.bin $base/r/other1.bin $o x 1 1" \
    "curl-limit-rate|ours|curl -s --limit-rate ${RATE_LIMIT_KIB}k -o $o/rate.bin $base/r/rate1.bin"
  OURS_CONF=""
fi

delayed_case() {   # name, count, unit bytes, counter width
  local name=$1 count=$2 bytes=$3 width=$4
  local url=https://$server_ip/$name last glob
  last=$(printf '%0*d' "$width" $((count - 1)))
  glob="img[$(printf '%0*d' "$width" 0)-$last].jpg"
  for i in $(seq 0 $((count - 1))); do printf '%s/img%0*d.jpg\n' "$url" "$width" "$i"; done > "$work/$name.list"
  local crt=$work/bench.crt
  run_case "$name" "$count" "$bytes" "$DELAYED_RUNS" \
    "ours-1|ours-1|job $url/img$(printf '%0*d' "$width" 0).jpg $url/img$last.jpg $o x $width 0" \
    "ours-5|ours-5|job $url/img$(printf '%0*d' "$width" 0).jpg $url/img$last.jpg $o x $width 0" \
    "curl-keepalive|ours-1|curl -s --http1.1 --cacert $crt -o '$o/#1.jpg' '$url/$glob'" \
    "wget|ours-1|wget -q --ca-certificate=$crt -P $o -i $work/$name.list" \
    "curl-parallel-5|ours-5|curl -s --http1.1 --parallel --parallel-max 5 --cacert $crt -o '$o/#1.jpg' '$url/$glob'" \
    "curl-http2-5|ours-5|curl -s --http2 --parallel --parallel-max 5 --cacert $crt -o '$o/#1.jpg' '$url/$glob'" \
    "aria2c-j5|ours-5|aria2c -q -j5 -x1 -s1 --ca-certificate=$crt -d $o -i $work/$name.list"
}
if $delayed; then
  RUN_IN=("${in_client[@]}")
  CAFILE=$work/bench.crt
  SERVER_LOG=$work/access.log
  want h && delayed_case h 200 102400 3
  want H && delayed_case H 50 2097152 3
  want h50 && delayed_case h50 200 102400 3
  # Plain http on both sides: the command line has no option for a further
  # trusted certificate, and curl gets the same link and server.
  want cli && run_case cli-h 200 102400 "$DELAYED_RUNS" \
    "cli|cli|env XDG_CONFIG_HOME=$cli_conf XDG_DATA_HOME=$cli_conf/data $CLI -q -o $o http://$server_ip/h/img000.jpg http://$server_ip/h/img199.jpg" \
    "curl-keepalive|cli|curl -s --http1.1 -o '$o/#1.jpg' 'http://$server_ip/h/img[000-199].jpg'"
  RUN_IN=()
  CAFILE=""
  SERVER_LOG=""
fi
echo
for c in h h50; do
  want "$c" || continue
  # One image at a time, each request after the image before, cannot beat
  # one round trip per image plus the bytes at the rate one connection gets
  # through the link.
  floor=$(awk -v r="$rtt_ms" -v l="$link_mibs" 'BEGIN { printf "%.2f", 200 * r / 1000 + 200 * 102400 / 1048576 / l }')
  echo "($c) floor for one image at a time: 200 × $rtt_ms ms + 19.5 MiB at $link_mibs MiB/s = $floor s;" \
    "$(for l in ours-1 ${OURS_BEFORE:+ours-1-before} curl-keepalive wget; do
         printf '%s' "${results[$c/$l]}" | stats | awk -v l="$l" -v f="$floor" '{ printf "%s %.2f×, ", l, $1 / f }'
       done | sed 's/, $//') the floor"
done
if $delayed; then
  # Loss on the link: packets the kernel could not queue to a tun device (its
  # queue of 1000 full while the delay line was behind), and packets the
  # delay line had no room for. The devices go with the delay line.
  tun_drops() { ip -n "$1" -s link show pxb0 | awk '/TX:/ { getline; print $4 }'; }
  drops_c=$(tun_drops "$ns_c")
  drops_s=$(tun_drops "$ns_s")
  kill -TERM "$delay_pid" && wait "$delay_pid" || true
  delay_pid=""
  sed -n -e "s/^delay line out: \(.*\)/Link client→server: \1; $drops_c dropped at the tun queue/p" \
    -e "s/^delay line back: \(.*\)/Link server→client: \1; $drops_s dropped at the tun queue/p" \
    -e 's/^delay line \(out\|back\): no real-time/Link: no real-time/p' "$work/delay-line.log"
fi
"$DRIVER" cancel 2>/dev/null | awk '{ split($1, a, "="); split($2, b, "=");
  printf "Cancel while the server sends nothing, 20 rounds: mean %.2f ms, worst %.2f ms\n", a[2] * 1000, b[2] }'
