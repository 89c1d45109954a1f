#!/usr/bin/env bash
# Builds one fuzz target with libFuzzer, ASan and UBSan and runs it.
#
#   fuzz/run.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is lex, tokens or items. The working corpus grows in
# fuzz/corpus/TARGET (not committed); the lex and items targets also start
# from the items of the corpus in tests/data/corpus (fuzz/seeds.py writes them to
# fuzz/corpus/seeds). Crashes, leaks, timeouts and sanitizer reports are
# saved under fuzz/findings/TARGET/ and make the script fail. FORK=N runs N
# worker processes (libFuzzer's -fork).
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: fuzz/run.sh TARGET SECONDS [libFuzzer options...]}
seconds=${2:?usage: fuzz/run.sh TARGET SECONDS [libFuzzer options...]}
shift 2
case "$target" in lex|tokens|items) ;; *) echo "unknown target: $target (lex, tokens or items)" >&2; exit 2;; esac

build=${QM_FUZZ_BUILD:-build-fuzz}
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLMARK_FUZZ=ON -DQUILLMARK_TESTS=OFF >/dev/null
cmake --build "$build" --target "fuzz_$target"

corpus=fuzz/corpus/$target
findings=fuzz/findings/$target
mkdir -p "$corpus" "$findings"
dirs=("$corpus")
if [ "$target" != tokens ]; then
  if [ ! -d fuzz/corpus/seeds ]; then python3 fuzz/seeds.py fuzz/corpus/seeds; fi
  dirs+=(fuzz/corpus/seeds)
fi
opts=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
      -artifact_prefix="$findings/")
case "$target" in
  tokens) opts+=(-max_len=8192) ;;
  *) opts+=(-max_len=65536 -dict=fuzz/rust.dict) ;;
esac
if [ -n "${FORK:-}" ]; then opts+=(-fork="$FORK" -ignore_crashes=0); fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
"$build/fuzz_$target" "${opts[@]}" "$@" "${dirs[@]}" || status=$?
if [ $status -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
  echo "fuzz_$target: findings in $findings (exit $status)" >&2
  exit 1
fi
echo "fuzz_$target: no findings in ${seconds}s"
