# Sourced by the scripts that build or run the sanitizer build (build-asan): any report of
# AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer stops the program with an error.
# Leaks inside the system's libraries (fonts, Qt's plugins, D-Bus) are suppressed by name in
# scripts/lsan.supp; none of ours is.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
symbolizer="$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)"
[ -z "$symbolizer" ] || export ASAN_SYMBOLIZER_PATH="$symbolizer"
unset root symbolizer
