#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Telvoro need.
# Idempotent: asks apt only for what is missing, and updates the package lists only then.
set -euo pipefail

packages=(
  # tool chain
  build-essential cmake ninja-build pkg-config git
  # libraries the program links
  qt6-base-dev libfftw3-dev libogg-dev libvorbis-dev libjpeg62-turbo-dev libstb-dev
  libasound2-dev libjack-jackd2-dev libftdi1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the band-limited sample-rate converter is compared with libresample in tests and benchmark
  libresample1-dev
  # the independent reader of the spectrum buffer file in the display tests
  python3-minimal
  # independent readers and writers of audio files that the audio-file tests compare
  # against: sox and soxi, ffprobe (from ffmpeg)
  sox ffmpeg
  # fuzz targets (libFuzzer comes with clang's runtime)
  clang libclang-rt-14-dev
  # the font that rendered-image tests draw text with, so their pixels repeat on every machine
  fonts-dejavu-core
  # German locale for the tests that check number formats do not follow the locale
  locales
  # the font family the painters fall back on, so that drawn text is the same on every machine
  fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
