#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Idempotent: when every package is already there it returns at once.
#   tools/setup.sh [--sample FOLDER]   also makes the sample video in FOLDER
set -euo pipefail

sample_folder=""
[[ "${1:-}" == "--sample" ]] && sample_folder="${2:?setup: --sample needs a folder}"

# The sample video of the main job: a few seconds of a test pattern in MJPEG
# AVI, which Wine's own splitter and decoder play once GStreamer's i386
# plug-ins are there, with the example script beside it under its name so
# that the overlay filter's search finds it.
make_sample() {
  local folder=$1 here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  mkdir -p "$folder"
  if [[ ! -s "$folder/sample.avi" ]]; then
    ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=6 \
      -c:v mjpeg -q:v 4 -pix_fmt yuvj420p "$folder/sample.part.avi"
    mv "$folder/sample.part.avi" "$folder/sample.avi"
  fi
  cp "$here/examples/demo.ass" "$folder/sample.ass"
  # The benchmark's full-HD video of the same pattern.
  if [[ ! -s "$folder/bench_1080.avi" ]]; then
    ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=4 \
      -c:v mjpeg -q:v 4 -pix_fmt yuvj420p "$folder/bench_1080.part.avi"
    mv "$folder/bench_1080.part.avi" "$folder/bench_1080.avi"
  fi
}

packages=(
  cmake ninja-build git
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  googletest
  wine wine32:i386
  xvfb xauth
  libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386
  fonts-liberation2 fonts-dejavu-core
  ffmpeg
  gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  [[ -n "$sample_folder" ]] && make_sample "$sample_folder"
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
if [[ $(id -u) -ne 0 ]]; then
  echo "setup: run as root (or install the packages above by hand)" >&2
  exit 1
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
[[ -n "$sample_folder" ]] && make_sample "$sample_folder"
