#!/usr/bin/env bash
# Runs every fuzz target (fuzz/) for a bounded time each: scripts/fuzz.sh [seconds per target, 60].
# Builds them first (scripts/build-asan.sh). Each starts from its seeds in fuzz/corpus/<target>/;
# what it learns stays in build-asan/fuzz/work/. An input that crashes, hangs (over 10 s) or
# breaks a property is saved in build-asan/fuzz/findings/<target>/ and fails the run: once
# fixed, keep it in fuzz/regressions/<target>/, which ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
targets=(fuzz_table_file fuzz_table_values fuzz_inifile fuzz_encryption fuzz_token_url fuzz_export
    fuzz_archiver_cmdline fuzz_unpack fuzz_ftp_replies fuzz_sealed_file fuzz_sealed_table)
bash scripts/build-asan.sh "${targets[@]}"
. scripts/sanitizer-env.sh
export QT_QPA_PLATFORM=offscreen
out=build-asan/fuzz
failed=()
summary=()
for t in "${targets[@]}"; do
    mkdir -p "$out/work/$t" "$out/findings/$t"
    inputs=("$out/work/$t" "fuzz/corpus/$t")
    [ -d "fuzz/regressions/$t" ] && inputs+=("fuzz/regressions/$t")
    log="$out/$t.log"
    echo "fuzz: $t for ${seconds} s"
    if "$out/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/findings/$t/" "${inputs[@]}" >"$log" 2>&1; then
        result=ok
    else
        result=FAILED
        failed+=("$t")
        tail -n 40 "$log"
    fi
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    summary+=("$(printf '%-24s %-6s %10s executions in %s s' "$t" "$result" "${runs:-?}" "$seconds")")
done
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings of ${failed[*]} are in $out/findings/" >&2
    exit 1
fi
