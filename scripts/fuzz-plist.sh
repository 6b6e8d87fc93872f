#!/usr/bin/env bash
# Builds the property-list reader's libFuzzer target with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it for a bounded time (FUZZ_SECONDS, default 300).
# Not part of the normal build: it needs clang++ with libFuzzer.
#   scripts/fuzz-plist.sh [extra libFuzzer options]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=${FUZZ_DIR:-$ROOT/build-fuzz/plist}
SECONDS_TO_RUN=${FUZZ_SECONDS:-300}
CXX=${FUZZ_CXX:-clang++}
mkdir -p "$OUT/corpus" "$OUT/findings"

"$CXX" -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$ROOT" \
  "$ROOT/platform/fuzz/PropertyListFuzz.cpp" "$ROOT/platform/PropertyList.cpp" "$ROOT/platform/Value.cpp" \
  -o "$OUT/PropertyListFuzz"

# Seeds: small documents of both formats written by Python's plistlib.
python3 - "$OUT/corpus" <<'PY'
import plistlib, datetime, sys, os
out = sys.argv[1]
docs = [
    {"a": 1, "b": [True, False, 2.5, "text <&>"], "c": {"d": b"\x00\x01\x02" * 30}},
    ["x" * 20, -1, 2**40, datetime.datetime(2024, 2, 29, 13, 45, 7), {"k": []}, {}],
    {"nested": [[[["deep"]]]], "unicode": "Grüße 日本 🙂", "real": 1e-7},
    "just a string",
    {"ids": [2**32 - 1] * 20, "shared": ["same"] * 20},
]
for i, d in enumerate(docs):
    for fmt, tag in ((plistlib.FMT_XML, "xml"), (plistlib.FMT_BINARY, "bin")):
        with open(os.path.join(out, f"seed-{i}-{tag}.plist"), "wb") as f:
            f.write(plistlib.dumps(d, fmt=fmt))
PY

echo "Fuzzing for ${SECONDS_TO_RUN}s; findings go to $OUT/findings"
set +e
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0} \
"$OUT/PropertyListFuzz" "$OUT/corpus" \
  -dict="$ROOT/platform/fuzz/plist.dict" \
  -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$OUT/findings/" -print_final_stats=1 "$@" 2>&1 | tee "$OUT/last-run.log" | grep -E "^#[0-9]+[[:space:]]+(INITED|DONE)|ERROR|SUMMARY|stat::|Test unit written|BINGO" 
status=${PIPESTATUS[0]}
set -e
echo "Findings:"
ls -l "$OUT/findings" 2>/dev/null | tail -n +2 || true
[ -z "$(ls -A "$OUT/findings" 2>/dev/null)" ] && echo "  none"
exit "$status"
