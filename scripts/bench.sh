#!/usr/bin/env bash
# Benchmarks real jobs of the program against curl and wget on a local nginx.
# Prints one table: median time, min-max, ours/peer as a speed ratio (above 1:
# ours is faster), peak memory.
#   RUNS=5 bash scripts/bench.sh [case ...]     cases: s k m b p (default all)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
pixlovec_install nginx-light curl wget libjpeg-turbo-progs imagemagick time
pixlovec_install "${pixlovec_packages[@]}"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null

RUNS=${RUNS:-5}
CASES=("$@")
[ ${#CASES[@]} -gt 0 ] || CASES=(s k m b p)
DRIVER=$PWD/build-bench/bench/pixlovec_bench_driver
export QT_QPA_PLATFORM=offscreen
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy

work=$(mktemp -d /tmp/pixlovec-bench.XXXXXX)
chmod 755 "$work"
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- data ---------------------------------------------------------------
www=$work/www
mkdir -p "$www"/{s,k,m,b} "$work/tmp" "$work/out"
want() { [[ " ${CASES[*]} " == *" $1 "* ]]; }
want s && (cd "$www/s" && head -c $((1000 * 20480)) /dev/urandom | split -b 20480 -d -a 4 --additional-suffix=.jpg - img)
want k && (cd "$www/k" && head -c $((10000 * 1024)) /dev/urandom | split -b 1024 -d -a 5 --additional-suffix=.jpg - img)
want m && (cd "$www/m" && head -c $((100 * 2097152)) /dev/urandom | split -b 2097152 -d -a 3 --additional-suffix=.jpg - img)
want b && head -c $((512 * 1048576)) /dev/urandom > "$www/b/big1.bin"
if want p; then
  convert -size 6000x4000 gradient:skyblue-darkgreen -attenuate 0.4 +noise Gaussian -quality 90 "$work/photo.jpg"
fi
chmod -R a+rX "$www"

# --- server -------------------------------------------------------------
port=18080
while (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; do port=$((port + 1)); done
cat > "$work/nginx.conf" <<NGINX
worker_processes 1;
error_log $work/nginx-error.log;
pid $work/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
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
  server { listen 127.0.0.1:$port; root $www; }
}
NGINX
nginx -c "$work/nginx.conf" -p "$work"
for _ in $(seq 50); do [ -s "$work/nginx.pid" ] && break; sleep 0.1; done
nginx_pid=$(cat "$work/nginx.pid")
base=http://127.0.0.1:$port

# --- measuring ----------------------------------------------------------
# Each run gets a fresh empty folder. Prints "seconds peak_kb".
fresh() { rm -rf "$work/out"; mkdir -p "$work/out"; }
timed() {   # a peer: wall time of the whole command, peak RSS from time(1)
  fresh
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo "$(awk -v n=$((t1 - t0)) 'BEGIN{printf "%.6f", n/1e9}') $(cat "$work/rss")"
}
ours() {    # the window's job, Start to the final box, as the driver reports it
  fresh
  local line
  line=$("$DRIVER" "$@" 2>/dev/null)
  [[ $line == *result=ok* ]] || { echo "driver failed: $line" >&2; exit 1; }
  local secs peak idle stall
  secs=$(sed -E 's/.*seconds=([0-9.]+).*/\1/' <<<"$line")
  peak=$(sed -E 's/.*peak_kb=([0-9]+).*/\1/' <<<"$line")
  idle=$(sed -nE 's/.*idle_kb=([0-9]+).*/\1/p' <<<"$line")
  stall=$(sed -nE 's/.*worst_stall_ms=([0-9.]+).*/\1/p' <<<"$line")
  echo "$secs $peak ${idle:-} ${stall:-}"
}

declare -A results
record() { results[$1]+="$2"$'\n'; }

median() { sort -g | awk '{a[NR]=$1} END {n=NR; printf "%s %s %s", (n%2)?a[(n+1)/2]:(a[n/2]+a[n/2+1])/2, a[1], a[n]}'; }
stats() {   # median, min, max of column 1, then the median of column 2
  local in
  in=$(cat)
  echo "$(awk '{print $1}' <<<"$in" | median) $(awk '{print $2}' <<<"$in" | median | cut -d' ' -f1)"
}

run_case() {   # name, count, unit bytes, then "label|command" pairs; the first is ours
  local name=$1 count=$2 bytes=$3; shift 3
  local i entry
  for i in $(seq "$RUNS"); do
    for entry in "$@"; do
      local label=${entry%%|*} cmd=${entry#*|}
      if [ "$label" = ours ]; then
        record "$name/$label" "$(eval "ours $cmd")"
      else
        record "$name/$label" "$(eval "timed $cmd")"
      fi
    done
  done
  local ours_med
  ours_med=$(printf '%s' "${results[$name/ours]}" | stats | cut -d' ' -f1)
  for entry in "$@"; do
    local label=${entry%%|*}
    read -r med lo hi mem <<<"$(printf '%s' "${results[$name/$label]}" | stats)"
    local rate
    if [ "$name" = p ]; then
      rate=$(awk -v t="$med" 'BEGIN{printf "%.1f ms", t*1000}')
    elif [ "$name" = m ]; then
      rate=$(awk -v t="$med" -v n="$count" -v b="$bytes" 'BEGIN{printf "%.0f images/s, %.0f MiB/s", n/t, n*b/t/1048576}')
    elif [ "$count" -gt 1 ]; then
      rate=$(awk -v t="$med" -v n="$count" 'BEGIN{printf "%.0f images/s", n/t}')
    else
      rate=$(awk -v t="$med" -v b="$bytes" 'BEGIN{printf "%.0f MiB/s", b/t/1048576}')
    fi
    printf '| %s | %s | %s | %.3f s | %.3f–%.3f s | %s | %.1f MB |\n' "$name" "$label" "$rate" "$med" "$lo" "$hi" \
      "$(awk -v o="$ours_med" -v p="$med" 'BEGIN{printf "%.2f", p/o}')" "$(awk -v k="$mem" 'BEGIN{print k/1024}')"
  done
  if [ "$name" = b ]; then
    printf '%s' "${results[b/ours]}" | awk '{ if ($2-$3 > d) d=$2-$3; if ($4 > s) s=$4 } END {
      printf "(b) ours: peak memory %.1f MB above the idle window; worst main-thread stall %.1f ms\n", d/1024, s }'
  fi
}

echo "Pixlovec benchmark, $(date -u +%F), $(nproc) cores, $(awk '/MemTotal/{printf "%.0f GiB", $2/1048576}' /proc/meminfo), $RUNS runs each"
echo
echo "| case | program | rate | median | min–max | ours/peer | peak memory |"
echo "|---|---|---|---|---|---|---|"
o=$work/out
want s && for i in $(seq -w 0000 0999); do echo "$base/s/img$i.jpg"; done > "$work/s.list"
if want s; then
  run_case s 1000 0 \
    "ours|job $base/s/img0000.jpg $base/s/img0999.jpg $o x 4 0" \
    "curl-http1.0|curl -s --http1.0 -o '$o/#1.jpg' '$base/s/img[0000-0999].jpg'" \
    "curl-keepalive|curl -s -o '$o/#1.jpg' '$base/s/img[0000-0999].jpg'" \
    "wget|wget -q -P $o -i $work/s.list"
fi
if want k; then
  run_case k 10000 0 \
    "ours|job $base/k/img00000.jpg $base/k/img09999.jpg $o x 5 0" \
    "curl-http1.0|curl -s --http1.0 -o '$o/#1.jpg' '$base/k/img[00000-09999].jpg'"
fi
if want m; then
  run_case m 100 2097152 \
    "ours|job $base/m/img000.jpg $base/m/img099.jpg $o x 3 0" \
    "curl-http1.0|curl -s --http1.0 -o '$o/#1.jpg' '$base/m/img[000-099].jpg'"
fi
if want b; then
  run_case b 1 $((512 * 1048576)) \
    "ours|job $base/b/big1.bin $base/b/other1.bin $o x 1 1" \
    "curl|curl -s -o $o/big.bin $base/b/big1.bin"
fi
if want p; then
  run_case p 1 0 \
    "ours|preview $work/photo.jpg" \
    "djpeg-1/8|djpeg -scale 1/8 -outfile /dev/null $work/photo.jpg"
fi
echo
"$DRIVER" cancel 2>/dev/null | awk '{ split($1, a, "="); split($2, b, "=");
  printf "Cancel while the server sends nothing, 20 rounds: mean %.2f ms, worst %.2f ms\n", a[2] * 1000, b[2] }'
