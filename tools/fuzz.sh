#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang++ (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS
# (default 20). ./test.sh runs them briefly; run them longer by hand:
#   tools/fuzz.sh 600
# Inputs found interesting are kept in build-fuzz/corpus/; a crash or hang
# leaves its input in build-fuzz/artifacts/ and fails the run.
# Without clang++ and its libFuzzer runtime, says so and does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: tools/fuzz.sh [SECONDS]" >&2; exit 2; }

if ! command -v clang++ >/dev/null; then
  echo "fuzz: skipped: clang++ is not installed (tools/install-deps.sh test installs clang and libclang-rt-dev)"
  exit 0
fi
mkdir -p build-fuzz/artifacts
probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }'
if ! echo "$probe" | clang++ -x c++ - -fsanitize=fuzzer,address,undefined -o build-fuzz/probe 2>/dev/null; then
  echo "fuzz: skipped: clang++ cannot link libFuzzer (install libclang-rt-dev)"
  exit 0
fi

if [ ! -f build-fuzz/build.ninja ]; then
  cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build-fuzz -- --quiet

run() {
  local target=$1
  shift
  mkdir -p "build-fuzz/corpus/$target"
  echo "fuzz: $target for ${seconds}s"
  # -timeout: an input that takes longer counts as a hang; -rss_limit_mb:
  # one that needs more memory counts as a failure.
  if ! "build-fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       -artifact_prefix="build-fuzz/artifacts/$target-" "$@" "build-fuzz/corpus/$target" "${seeds[@]}" \
       >"build-fuzz/$target.log" 2>&1; then
    tail -n 40 "build-fuzz/$target.log"
    echo "fuzz: $target failed; the input is in build-fuzz/artifacts/, the log in build-fuzz/$target.log" >&2
    return 1
  fi
}

seeds=(tests/fixtures/plist tests/fixtures/import)
run plist_reader -dict=fuzz/plist.dict
seeds=(fuzz/seeds/instance_request)
run instance_request
