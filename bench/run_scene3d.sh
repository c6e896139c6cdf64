#!/usr/bin/env bash
# Runs the 3D scenes through the engine and through Irrlicht (bench_vemtrax_scene3d,
# bench_irrlicht_scene3d of <bin dir>) in interleaved rounds and prints one table of frames per
# second (best round of each) with the engine's ratio to Irrlicht, then what the engine's scene
# pass allocated and how often it sorted the transparent queue per frame.
#
#   bench/run_scene3d.sh <bin dir> [seconds per run] [rounds]
#
# Needs a display (make bench runs it under Xvfb).
set -uo pipefail
bin=$(cd "$1" && pwd)
seconds=${2:-2}
rounds=${3:-3}
warmup=0.5
cases=("spheres 100" "spheres 1000" "spheres 5000" "terrain")
programs=(vemtrax irrlicht)
declare -A best notes

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/house.x" "$work/" 2>/dev/null

run() {  # program, case -> the program's output ("fps 0" when it is missing or fails)
  local program=$1 kind=$2 exe=$bin/bench_$1_scene3d
  [ -x "$exe" ] || { echo "fps 0"; return; }
  local args
  read -r -a args <<< "$kind"
  args+=("$seconds" "$warmup")
  # The engine writes debug.log in its current directory: keep it out of the checkout.
  (cd "$work" && timeout 300 "$exe" "${args[@]}" 2>/dev/null) | grep . || echo "fps 0"
}

for ((r = 1; r <= rounds; r++)); do
  for kind in "${cases[@]}"; do
    for program in "${programs[@]}"; do
      out=$(run "$program" "$kind")
      fps=$(awk '/^fps/ {print $2}' <<< "$out" | tail -1)
      fps=${fps:-0}
      key="$kind/$program"
      prev=${best[$key]:-0}
      if awk -v a="$fps" -v b="$prev" 'BEGIN {exit !(a > b)}'; then best[$key]=$fps; fi
      [ "$program" = vemtrax ] && notes[$kind]=$(awk '/^(allocations_per_frame|sorts_per_frame|in_view)/ {printf "%s %s%s  ", $1, $2, ($3 == "%" ? " %" : "")}' <<< "$out")
      echo "round $r: $kind: $program $fps fps" >&2
    done
  done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else printf "-"}'; }
cell() { awk -v a="$1" 'BEGIN {if (a >= 100) printf "%.0f", a; else if (a > 0) printf "%.1f", a; else printf "-"}'; }
echo
echo "3D frames per second, best of $rounds interleaved rounds of ${seconds} s (after ${warmup} s warm-up):"
echo
echo "| scene                     | Vemtrax | Irrlicht | Vemtrax / Irrlicht |"
echo "|---------------------------|--------:|---------:|-------------------:|"
for kind in "${cases[@]}"; do
  case $kind in
    spheres*) label="${kind#spheres } spheres" ;;
    terrain) label="terrain + 50 houses" ;;
  esac
  v=${best[$kind/vemtrax]:-0}
  i=${best[$kind/irrlicht]:-0}
  printf "| %-25s | %7s | %8s | %18s |\n" "$label" "$(cell "$v")" "$(cell "$i")" "$(ratio "$v" "$i")"
done
echo
echo "The engine's scene pass per frame (UpdateScene3D to DrawAlphaObjects, last round):"
for kind in "${cases[@]}"; do echo "  $kind: ${notes[$kind]:-}"; done
