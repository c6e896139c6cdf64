#!/usr/bin/env bash
# Instructions per frame of the peer benchmark's programs, counted by callgrind: unlike frames
# per second these repeat closely on a loaded machine. Each program runs a fixed number of frames
# after three warm-up frames; bench/scene.h zeroes the counts before the measured frames and dumps
# them after, so start-up and shader compiles are left out. The counts cover every thread of the
# program (the GL driver's rasterizer threads too), not the X server's work on the frames.
#
#   bench/callgrind.sh <bin dir> [cases...]      cases: "sprites N", "text", "spheres N", "terrain"
#
# The 3D cases ("spheres N", "terrain") run the engine and Irrlicht (bench_*_scene3d).
#
# Needs a display (make bench-callgrind runs it under Xvfb).
set -uo pipefail
bin=$(cd "$1" && pwd)
shift
if [ $# -gt 0 ]; then cases=("$@"); else cases=("sprites 1000" "sprites 10000" "text"); fi
read -r -a programs2d <<< "${CALLGRIND_PROGRAMS:-vemtrax gl gl-fast sdl2 sfml sfml-naive allegro}"
read -r -a programs3d <<< "${CALLGRIND_PROGRAMS_3D:-vemtrax irrlicht}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/house.x" "$work/" 2>/dev/null

count() {  # program, case, frames -> instructions of the measured frames (empty if it can't run)
  local program=$1 kind=$2 frames=$3 exe extra=""
  case $kind in
    spheres* | terrain) exe=$bin/bench_${program}_scene3d ;;
    *)
      case $program in
        sfml-naive) exe=$bin/bench_sfml_scene; extra=naive ;;
        gl-fast) exe=$bin/bench_gl_fast_scene ;;
        *) exe=$bin/bench_${program}_scene ;;
      esac ;;
  esac
  [ -x "$exe" ] || return
  [ "$kind" = text ] && case $program in gl | gl-fast | sfml-naive) return ;; esac
  local args
  read -r -a args <<< "$kind"
  args+=(1 0 $extra)  # seconds and warm-up are unused with a frame count
  rm -f "$work"/cg.out*
  (cd "$work" && VEMTRAX_BENCH_FRAMES=$frames timeout 1200 valgrind --tool=callgrind \
    --callgrind-out-file="$work/cg.out" "$exe" "${args[@]}" >/dev/null 2>&1)
  [ -f "$work/cg.out.1" ] && awk '/^(summary|totals):/ {print $2; exit}' "$work/cg.out.1"
}

echo "| case | program | instructions per frame |"
echo "|------|---------|-----------------------:|"
for kind in "${cases[@]}"; do
  # Fewer frames for the heavy cases: callgrind runs some fifty times slower.
  frames=10
  case $kind in "sprites 10000" | text | "spheres 1000" | terrain) frames=4 ;; "sprites 50000" | "spheres 5000") frames=2 ;; esac
  programs=("${programs2d[@]}")
  case $kind in spheres* | terrain) programs=("${programs3d[@]}") ;; esac
  for program in "${programs[@]}"; do
    n=$(count "$program" "$kind" $frames)
    [ -n "$n" ] || continue
    printf "| %s | %s | %s |\n" "$kind" "$program" \
      "$(awk -v n="$n" -v f=$frames 'BEGIN {printf "%.2f M", n / f / 1e6}')"
  done
done
