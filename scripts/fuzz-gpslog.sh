#!/usr/bin/env bash
# Builds the GPS-log readers' libFuzzer target with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it for a bounded time (FUZZ_SECONDS, default 300).
# Not part of the normal build: it needs clang++ with libFuzzer.
#   scripts/fuzz-gpslog.sh [extra libFuzzer options]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${FUZZ_DIR:-$ROOT/build-fuzz/gpslog}
SECONDS_TO_RUN=${FUZZ_SECONDS:-300}
CXX=${FUZZ_CXX:-clang++}
mkdir -p "$OUT/corpus" "$OUT/findings"

"$CXX" -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$ROOT" \
  "$ROOT/sdk/catalogue/fuzz/GPSLogReaderFuzz.cpp" "$ROOT/sdk/catalogue/TevGPSLogReader.cpp" \
  "$ROOT/platform/XmlDocument.cpp" "$ROOT/platform/FileContents.cpp" "$ROOT/platform/Path.cpp" "$ROOT/platform/Value.cpp" \
  -o "$OUT/GPSLogReaderFuzz"

# Seeds: a small NMEA log and a small GPX log.
printf '$GPGGA,000001,1000.0000,N,10000.0000,E,1,08,0.9,545.4,M,46.9,M,,*4C\r\n$GPRMC,000001,A,1000.0000,N,10000.0000,E,1.0,84.4,150624,,*1F\r\n$GPZDA,101500,29,02,2024,00,00*4E\r\n' > "$OUT/corpus/seed.nmea"
printf '<?xml version="1.0"?>\n<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg><trkpt lat="48.1" lon="11.5"><time>2024-03-31T02:30:00.250+02:00</time></trkpt></trkseg></trk></gpx>\n' > "$OUT/corpus/seed.gpx"

echo "Fuzzing for ${SECONDS_TO_RUN}s; findings go to $OUT/findings"
set +e
"$OUT/GPSLogReaderFuzz" "$OUT/corpus" -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -rss_limit_mb=2048 \
  -timeout=10 -artifact_prefix="$OUT/findings/" -print_final_stats=1 "$@" 2>&1 | tee "$OUT/last-run.log" |
  grep -E "^#[0-9]+[[:space:]]+(INITED|DONE)|ERROR|SUMMARY|Test unit written"
status=${PIPESTATUS[0]}
set -e
[ -z "$(ls -A "$OUT/findings" 2>/dev/null)" ] && echo "Findings: none"
exit "$status"
