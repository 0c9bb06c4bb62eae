#!/usr/bin/env bash
# Sublayer's one entry point for people and CI.
#   ./sublayer.sh test [ctest args]   install what is missing, build, run every test under Wine
#   ./sublayer.sh play [VIDEO [SUBTITLES]] [--out DIR] [--at T1,T2,...] [--delay MS]
#                                     play a video with its subtitles through the DLL's
#                                     overlay filter in a DirectShow graph, writing PNG frames
#   ./sublayer.sh play [VIDEO [SUBTITLES]] --window [--renderer overlay|vmr9|evr]
#                                     play it to the end in a window through a renderer
#   ./sublayer.sh render [options]    draw a subtitle file onto test frames, writing PNG images
#   ./sublayer.sh bench [filter]      build and run the benchmarks
#   ./sublayer.sh fuzz [TARGET] [--seconds N] [driver options]
#                                     fuzz one target (or each in turn); finds go to build/fuzz/finds
#   ./sublayer.sh build               install what is missing and build
#   ./sublayer.sh shell CMD...        run a command with the test environment (Wine prefix, display)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="${SUBLAYER_BUILD_DIR:-$here/build}"

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all
# A crash exits at once instead of waiting in the debugger; the Mono and Gecko
# installers would otherwise be offered when the prefix is made.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
# Pins Wine's ANSI code page to 1252 and its number formats.
export LANG=en_US.UTF-8 LC_ALL=C.UTF-8

log() { echo "sublayer: $*" >&2; }

setup() {
  "$here/tools/setup.sh"
}

configure_and_build() {
  if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$here" -B "$build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-i686-mingw.cmake" \
      -DSUBLAYER_BUILD_TESTS=ON >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)"
}

make_prefix() {
  local stamp="$WINEPREFIX/.sublayer-ready"
  [[ -f "$stamp" ]] && return 0
  log "creating the Wine prefix in $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  # Arial, Times New Roman and Courier New resolve to the metric-compatible
  # Liberation families; no sound device, so no ALSA noise.
  cat >"$build/prefix.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Arial"="Liberation Sans"
"Times New Roman"="Liberation Serif"
"Courier New"="Liberation Mono"

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Audio"=""
REG
  wine regedit /S "$(winepath -w "$build/prefix.reg" 2>/dev/null)" >/dev/null 2>&1
  wineserver -w
  touch "$stamp"
}

xvfb_pid=""
keepalive_pid=""
start_services() {
  wineserver -p 2>/dev/null || true
  if [[ -z "${SUBLAYER_NO_XVFB:-}" ]] && command -v Xvfb >/dev/null; then
    local n
    for n in $(seq 90 140); do
      [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      break
    done
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${DISPLAY#:} ]] && break; sleep 0.1; done
  fi
  # Wine's desktop and services start with the first process; many test
  # processes starting together before that can leave one hanging at exit.
  wine "$build/tools/sl_keepalive.exe" --once </dev/null >/dev/null 2>&1 || true
  wine "$build/tools/sl_keepalive.exe" </dev/null >/dev/null 2>&1 &
  keepalive_pid=$!
}

stop_services() {
  [[ -n "$keepalive_pid" ]] && kill "$keepalive_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}

command="${1:-help}"
shift || true
case "$command" in
  build)
    setup
    configure_and_build
    ;;
  test)
    "$here/tools/check_layers.sh"
    setup
    configure_and_build
    make_prefix
    trap stop_services EXIT
    start_services
    # A failed test runs once more: under heavy load Wine has been seen to
    # crash or hang a test process after it printed its verdict. A test that
    # fails twice fails the run.
    ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 150 \
      --repeat until-pass:2 "$@"
    ;;
  bench)
    "$here/tools/setup.sh" --sample "$build/sample"
    configure_and_build
    make_prefix
    trap stop_services EXIT
    start_services
    # The play graph's benchmark finds the overlay filter through COM.
    wine regsvr32 /s "$(winepath -w "$build/dll/sublayer.dll" 2>/dev/null)" >/dev/null 2>&1 || true
    SUBLAYER_BENCH_VIDEO=$(winepath -w "$build/sample/bench_1080.avi" 2>/dev/null)
    export SUBLAYER_BENCH_VIDEO
    wine "$build/bench/bench_sublayer.exe" "$@"
    ;;
  fuzz)
    # ./sublayer.sh fuzz [TARGET] [--seconds N] [fuzz_driver options]
    setup
    configure_and_build
    make_prefix
    trap stop_services EXIT
    start_services
    driver="$build/tools/fuzz/fuzz_driver.exe"
    finds=$(winepath -w "$build/fuzz/finds" 2>/dev/null)
    targets=()
    if [[ $# -gt 0 && "$1" != -* ]]; then
      targets=("$1"); shift
    else
      mapfile -t targets < <(wine "$driver" --list | sed 's/\r$//' | cut -f1)
    fi
    status=0
    for target in "${targets[@]}"; do
      wine "$driver" "$target" --finds "$finds" "$@" || status=$?
    done
    exit $status
    ;;
  render)
    # ./sublayer.sh render [--size WxH] [--out FOLDER] [SUBTITLE-FILE [SECONDS...]]
    setup
    configure_and_build
    make_prefix
    trap stop_services EXIT
    start_services
    out="$here/out"
    size="1280x720"
    args=()
    while [[ $# -gt 0 ]]; do
      case "$1" in
        --out) out="$2"; shift 2 ;;
        --size) size="$2"; shift 2 ;;
        *) args+=("$1"); shift ;;
      esac
    done
    [[ ${#args[@]} -eq 0 ]] && args=("$here/examples/demo.ass" 1 2.5 4 5)
    mkdir -p "$out"
    subtitle=$(winepath -w "$(realpath "${args[0]}")" 2>/dev/null)
    wine "$build/tools/render_frames.exe" --dll "$(winepath -w "$build/dll/sublayer.dll" 2>/dev/null)" \
      --size "$size" --out "$(winepath -w "$(realpath "$out")" 2>/dev/null)" "$subtitle" "${args[@]:1}" \
      >"$build/render.log" 2>&1 && status=0 || status=$?
    sed 's/\r$//' "$build/render.log"
    [[ $status -eq 0 ]] && log "images are in $out"
    exit $status
    ;;
  play)
    # ./sublayer.sh play [VIDEO [SUBTITLES]] [--out DIR] [--at T1,T2,...] [--delay MS] [--seek T] [--no-overlay]
    # ./sublayer.sh play [VIDEO [SUBTITLES]] --window [--renderer overlay|vmr9|evr]
    "$here/tools/setup.sh" --sample "$build/sample"
    configure_and_build
    make_prefix
    trap stop_services EXIT
    start_services
    out="$here/out/play"
    at="1,2.5,4,5"
    files=() options=() window="" frame_options=""
    while [[ $# -gt 0 ]]; do
      case "$1" in
        --out) out="$2"; frame_options=1; shift 2 ;;
        --at) at="$2"; frame_options=1; shift 2 ;;
        --window) window=1; options+=(--window); shift ;;
        --renderer) options+=(--renderer "$2"); shift 2 ;;
        --delay) options+=(--delay "$2"); shift 2 ;;
        --seek) options+=(--seek "$2"); shift 2 ;;
        --no-overlay) options+=(--no-overlay); shift ;;
        -*) log "unknown option $1"; exit 2 ;;
        *) files+=("$(winepath -w "$(realpath -m "$1")" 2>/dev/null)"); shift ;;
      esac
    done
    [[ ${#files[@]} -eq 0 ]] && files=("$(winepath -w "$build/sample/sample.avi" 2>/dev/null)")
    [[ -n "$window" && -n "$frame_options" ]] && { log "--out and --at write frames; not with --window"; exit 2; }
    # The player finds the filter through COM, as any player would.
    wine regsvr32 /s "$(winepath -w "$build/dll/sublayer.dll" 2>/dev/null)" >/dev/null 2>&1 ||
      { log "regsvr32 could not register sublayer.dll"; exit 1; }
    if [[ -n "$window" ]]; then
      # The window shows on $DISPLAY (the test environment's own Xvfb unless
      # SUBLAYER_NO_XVFB is set, then the display you run it on).
      wine "$build/tools/play.exe" "${files[@]}" "${options[@]}" >"$build/play.log" 2>&1 && status=0 ||
        status=$?
      sed 's/\r$//' "$build/play.log"
      exit $status
    fi
    mkdir -p "$out"
    wine "$build/tools/play.exe" "${files[@]}" --out "$(winepath -w "$(realpath "$out")" 2>/dev/null)" \
      --at "$at" "${options[@]}" >"$build/play.log" 2>&1 && status=0 || status=$?
    sed 's/\r$//' "$build/play.log"
    [[ $status -eq 0 ]] && log "images are in $out"
    exit $status
    ;;
  shell)
    setup
    configure_and_build
    make_prefix
    trap stop_services EXIT
    start_services
    "$@"
    ;;
  *)
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
    ;;
esac
