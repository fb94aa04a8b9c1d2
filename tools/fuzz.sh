#!/usr/bin/env bash
# tools/fuzz.sh SECONDS: coverage-guided fuzzing of the settings engine
# against the reference engine. Builds the fuzz target with clang's libFuzzer
# and AddressSanitizer + UndefinedBehaviorSanitizer in build-fuzz (the normal
# builds do not need clang), then runs it for SECONDS on one core, starting
# from the seed corpus in tests/ini/fuzz_corpus. New inputs it finds go to
# build-fuzz/corpus, failing inputs to build-fuzz/findings/; copy a finding
# into tests/ini/fuzz_corpus so that ctest replays it from then on.
set -euo pipefail
secs="${1:?usage: tools/fuzz.sh SECONDS}"
cd "$(dirname "$0")/.."
tools/deps.sh fuzz

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz "${launcher[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTRELIX_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake --build build-fuzz --target fuzz_ini -j2

mkdir -p build-fuzz/corpus build-fuzz/findings
exec build-fuzz/tests/ini/fuzz_ini -max_total_time="$secs" -max_len=8192 -timeout=20 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
  build-fuzz/corpus tests/ini/fuzz_corpus
