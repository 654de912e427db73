#!/usr/bin/env bash
# Draws the program's library graph (our targets only, no tests, tools or outside libraries) from
# a configured build folder, with CMake's own graph output and Graphviz.
#
#     scripts/architecture-graph.sh BUILD_DIR OUT.png
set -euo pipefail
command -v dot >/dev/null || { echo "architecture-graph.sh: needs Graphviz (apt-get install graphviz)" >&2; exit 1; }
build=$(realpath "$1")
out=$(realpath -m "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$build/CMakeGraphVizOptions.cmake" <<'OPTIONS'
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "^test_" "^bench" "^fuzz_" "_loop$" "_probe$" "^make_" "^paste" "^gtest" "^gmock"
    "^quillet_test" "^quillet_fuzz" "^quillet_bench$" "^screens$")
OPTIONS
(cd "$build" && cmake --graphviz="$work/graph.dot" . >/dev/null)
rm -f "$build/CMakeGraphVizOptions.cmake"
# Drawn bottom-up: the lowest layer at the bottom, every edge pointing down.
python3 - "$work/graph.dot" "$work/graph2.dot" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
text = re.sub(r'subgraph clusterLegend \{.*?\n\}\n', '', text, flags=re.S)
text = text.replace('{', '{\n  node [fontname="sans", fontsize=11];', 1)
open(sys.argv[2], 'w').write(text)
PY
dot -Tpng -Gdpi=96 "$work/graph2.dot" -o "$out"
grep -o '"quillet[_a-z]*"\|"Quillet3"' "$work/graph.dot" | sort -u | tr -d '"' | tr '\n' ' '; echo
