#!/usr/bin/env bash
# Builds the printing fuzz target with clang's libFuzzer (the main build uses g++, which has
# no libFuzzer) and runs it for a short while. New inputs it finds stay in BUILD/fuzz/corpus;
# the seeds in fuzz/corpus are only read.
# Usage: scripts/run-fuzz.sh [BUILD] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
seconds=${2:-20}
cd "$root"

out="$build/fuzz"
mkdir -p "$out/corpus"
target="$out/render_fuzz"

# Only the pure printing code: the renderer, the job reader (with the shared refusal texts), the
# test page, the shared UTF-8 text rules and the log facade.
sources=(fuzz/render_fuzz.cpp src/escpos/*.cpp src/print/print_job_reader.cpp src/print/job_values.cpp
         src/print/test_page.cpp src/text/unicode_text.cpp src/text/json_text.cpp src/text/reader_errors.cpp
         src/text/lower_case.cpp src/runtime/log.cpp)

stale=0
[ -x "$target" ] || stale=1
for f in "${sources[@]}" src/escpos/*.hpp src/print/print_job.hpp src/print/test_page.hpp src/text/unicode_text.hpp \
         src/text/json_text.hpp src/text/reader_errors.hpp src/text/lower_case.hpp "$0"; do
  [ "$f" -nt "$target" ] && stale=1
done
if [ $stale -eq 1 ]; then
  # shellcheck disable=SC2207 # pkg-config prints several words on purpose
  cflags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=undefined -Isrc $(pkg-config --cflags spdlog))
  mkdir -p "$out/obj"
  rm -f "$out"/obj/*.o
  # One object per source, a few at a time: each takes long under the sanitizers.
  printf '%s\n' "${sources[@]}" | xargs -P "${FUZZ_JOBS:-3}" -I{} sh -c \
    'exec /usr/bin/clang++ "$@" -c "{}" -o "'"$out"'/obj/$(echo "{}" | tr / _).o"' clang "${cflags[@]}"
  # shellcheck disable=SC2046
  /usr/bin/clang++ "${cflags[@]}" "$out"/obj/*.o $(pkg-config --libs spdlog) -o "$target"
fi

"$target" "$out/corpus" fuzz/corpus -dict=fuzz/escpos.dict -max_total_time="$seconds" \
  -max_len=16384 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$out/"
