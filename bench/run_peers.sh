#!/usr/bin/env bash
# Runs the peer benchmark programs of <bin dir> in interleaved rounds and prints one table of
# frames per second (best round of each), with the engine's ratio to the best peer and to the two
# raw GL programs (one plain triangle list per frame; and llvmpipe's rectangle path).
#
#   bench/run_peers.sh <bin dir> [seconds per run] [rounds]
#
# Needs a display (make bench runs it under Xvfb).
set -uo pipefail
bin=$(cd "$1" && pwd)
seconds=${2:-2}
rounds=${3:-3}
warmup=0.5
cases=("sprites 1000" "sprites 10000" "sprites 50000" "text")
programs=(vemtrax sdl2 sfml sfml-naive allegro gl gl-fast)
declare -A best

run() {  # program, case -> fps (0 when the program is missing or fails)
  local program=$1 kind=$2 exe extra=""
  case $program in
    sfml-naive) exe=$bin/bench_sfml_scene; extra=naive ;;
    gl-fast) exe=$bin/bench_gl_fast_scene ;;
    *) exe=$bin/bench_${program}_scene ;;
  esac
  [ -x "$exe" ] || { echo 0; return; }
  case $program in gl | gl-fast) [ "$kind" = text ] && { echo 0; return; } ;; esac
  [ "$program" = sfml-naive ] && [ "$kind" = text ] && { echo 0; return; }
  local args
  read -r -a args <<< "$kind"
  if [ "${args[0]}" = sprites ]; then
    args+=("$seconds" "$warmup" $extra)
  else
    args+=("$seconds" "$warmup")
  fi
  # The engine writes debug.log in its current directory: keep it out of the checkout.
  (cd "$work" && timeout 120 "$exe" "${args[@]}" 2>/dev/null) | awk '/^fps/ {print $2}' | tail -1 |
    grep . || echo 0
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((r = 1; r <= rounds; r++)); do
  for kind in "${cases[@]}"; do
    for program in "${programs[@]}"; do
      fps=$(run "$program" "$kind")
      key="$kind/$program"
      prev=${best[$key]:-0}
      if awk -v a="$fps" -v b="$prev" 'BEGIN {exit !(a > b)}'; then best[$key]=$fps; fi
      echo "round $r: $kind: $program $fps fps" >&2
    done
  done
done

echo
echo "Frames per second, best of $rounds interleaved rounds of ${seconds} s (after ${warmup} s warm-up):"
echo
echo "| N      | Vemtrax | SDL2   | SFML VertexArray | SFML Sprite | Allegro | raw GL | fast GL | Vemtrax / best peer | Vemtrax / raw GL | Vemtrax / fast GL |"
echo "|-------:|--------:|-------:|-----------------:|------------:|--------:|-------:|--------:|--------------------:|-----------------:|------------------:|"
for kind in "${cases[@]}"; do
  label=${kind#sprites }
  [ "$kind" = text ] && label="text"
  v=${best[$kind/vemtrax]:-0}
  peer=0
  for p in sdl2 sfml sfml-naive allegro; do
    f=${best[$kind/$p]:-0}
    awk -v a="$f" -v b="$peer" 'BEGIN {exit !(a > b)}' && peer=$f
  done
  gl=${best[$kind/gl]:-0}
  fast=${best[$kind/gl-fast]:-0}
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else printf "-"}'; }
  cell() { awk -v a="$1" 'BEGIN {if (a >= 100) printf "%.0f", a; else if (a > 0) printf "%.1f", a; else printf "-"}'; }
  printf "| %-6s | %7s | %6s | %16s | %11s | %7s | %6s | %7s | %19s | %16s | %17s |\n" "$label" \
    "$(cell "$v")" "$(cell "${best[$kind/sdl2]:-0}")" "$(cell "${best[$kind/sfml]:-0}")" \
    "$(cell "${best[$kind/sfml-naive]:-0}")" "$(cell "${best[$kind/allegro]:-0}")" \
    "$(cell "$gl")" "$(cell "$fast")" "$(ratio "$v" "$peer")" "$(ratio "$v" "$gl")" \
    "$(ratio "$v" "$fast")"
done
