#!/usr/bin/env bash
# Installs the Debian packages that building and running Telvoro need; with "--tests", also
# those that its tests, fuzz targets and benchmarks need (scripts/test.sh asks for them,
# scripts/run.sh does not: a user who only runs the program gets no test tools).
# Idempotent: asks apt only for what is missing, and updates the package lists only then.
set -euo pipefail

with_tests=0
case "${1:-}" in
  "") ;;
  --tests) with_tests=1 ;;
  *)
    echo "usage: install-deps.sh [--tests]" >&2
    exit 2
    ;;
esac

packages=(
  # tool chain
  build-essential cmake ninja-build pkg-config git
  # the linker: several times faster than ld.bfd on the large test programs
  mold
  # libraries the program links
  qt6-base-dev libfftw3-dev libogg-dev libvorbis-dev libjpeg62-turbo-dev libpng-dev
  libasound2-dev libjack-jackd2-dev libftdi1-dev
  # always-active hot keys grab their keys on Qt's X connection
  libxcb1-dev
  # the font that the painters fall back on, so that drawn text is the same on every machine
  fonts-dejavu-core
)

test_packages=(
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the band-limited sample-rate converter is compared with libresample in tests and benchmark
  libresample1-dev
  # the independent reader of the spectrum buffer file in the display tests
  python3-minimal
  # independent readers and writers of audio files that the audio-file tests compare
  # against: sox and soxi, ffprobe (from ffmpeg)
  sox ffmpeg
  # Ogg/Vorbis peers: ogginfo checks our Ogg files, oggdec and oggenc decode and encode them
  vorbis-tools
  # the sanitized builds and the fuzz targets (libFuzzer comes with clang's runtime)
  clang libclang-rt-14-dev
  # German locale for the tests that check number formats do not follow the locale
  locales
  # independent readers of NMEA sentences and Maidenhead locators for the GPS tests, and
  # hamlib's rigctl, an independent CI-V client, for the transceiver-control tests
  python3-nmea2 libhamlib-utils
  # live-sound tests: a JACK server with its dummy back-end, and arecord/aplay as yardsticks
  jackd2 alsa-utils
  # HTTP server tests and benchmark: curl as a client, python3-websockets as an independent
  # WebSocket client, ab (apache2-utils) for the requests/s measure
  curl python3-websockets apache2-utils
  # web receiver tests: Python's audioop decodes the IMA ADPCM frames independently, and a real
  # browser (headless Chromium, driven over its DevTools protocol) loads the receiver's page
  python3 chromium
  # the window screenshots and the hot-key grab test need an X server
  xvfb
  # independent modems and decoders for the digimode tests: minimodem (RTTY, ASCII FSK, MSK),
  # multimon-ng (CW, DTMF) and gpsdecode of gpsd-clients (RTCM SC-104 version 2)
  minimodem multimon-ng gpsd-clients
  # image files: djpeg/cjpeg, pngcheck and ImageMagick read and check what the image tests write
  libjpeg-turbo-progs pngcheck imagemagick
)
if [ "$with_tests" -eq 1 ]; then
  packages+=("${test_packages[@]}")
fi

# One query for all of them (one per package took seconds): dpkg-query names each package it
# knows with its status, and leaves out those it has never heard of.
declare -A installed=()
while IFS=$'\t' read -r name status; do
  if [ "$status" = "install ok installed" ]; then
    installed[${name%%:*}]=1
  fi
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true)

missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then
    missing+=("$p")
  fi
done

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

# Another package manager (an unattended upgrade, a second build) may hold apt's locks. apt-get
# waits for the dpkg lock when given DPkg::Lock::Timeout, but not for the lock of the package
# lists that "update" takes, nor for the download cache: a refused lock is retried here until
# the same time is up, and only then does the script give up, saying why.
lock_wait=600  # seconds
retry_pause=5  # seconds between tries

apt_get() {
  local started=$SECONDS waited=0 status log announced=0
  log=$(mktemp)
  while true; do
    status=0
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" </dev/null 2>"$log" || status=$?
    if [ "$status" -eq 0 ]; then
      cat "$log" >&2
      rm -f "$log"
      return 0
    fi
    if ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire' "$log"; then
      cat "$log" >&2
      rm -f "$log"
      echo "install-deps.sh: apt-get $1 failed (exit status $status)." >&2
      exit "$status"
    fi
    if [ $((SECONDS - started)) -ge "$lock_wait" ] || [ "$waited" -ge "$lock_wait" ]; then
      cat "$log" >&2
      rm -f "$log"
      echo "install-deps.sh: another program still holds the package lock after ${lock_wait} s;" \
        "apt-get $1 did not run. Run scripts/install-deps.sh again when it has finished." >&2
      exit "$status"
    fi
    if [ "$announced" -eq 0 ]; then
      echo "install-deps.sh: another program holds the package lock; waiting for it (at most ${lock_wait} s)..." >&2
      announced=1
    fi
    sleep "$retry_pause"
    waited=$((waited + retry_pause))
  done
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get update -q
  apt_get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests that check numbers keep their decimal point whatever the locale switch to a German
# one: it is made here, once, as Debian makes locales (its line in locale.gen, then locale-gen,
# which leaves the locales already made alone), and only when the system lacks it. "locale -a"
# names it "de_DE.utf8".
german_locale_present() {
  # grep reads to the end (no -q): locale -a stopped by a closed pipe would fail the pipeline.
  locale -a 2>/dev/null | grep -ix 'de_DE\.utf-\?8' >/dev/null
}
if [ "$with_tests" -eq 1 ] && ! german_locale_present; then
  locale_gen=${TELVORO_LOCALE_GEN:-/etc/locale.gen}
  echo "Making the locale de_DE.UTF-8"
  if [ -f "$locale_gen" ] && grep -qE '^[[:space:]]*#[[:space:]]*de_DE\.UTF-8[[:space:]]+UTF-8[[:space:]]*$' "$locale_gen"; then
    "${sudo[@]}" sed -i -E 's/^[[:space:]]*#[[:space:]]*(de_DE\.UTF-8[[:space:]]+UTF-8)[[:space:]]*$/\1/' "$locale_gen"
  elif ! { [ -f "$locale_gen" ] && grep -qE '^[[:space:]]*de_DE\.UTF-8[[:space:]]+UTF-8[[:space:]]*$' "$locale_gen"; }; then
    echo "de_DE.UTF-8 UTF-8" | "${sudo[@]}" tee -a "$locale_gen" >/dev/null
  fi
  "${sudo[@]}" locale-gen --keep-existing </dev/null
  if [ "$with_tests" -eq 1 ] && ! german_locale_present; then
    echo "install-deps.sh: locale-gen did not make de_DE.UTF-8 (see its output above)." >&2
    exit 1
  fi
fi
