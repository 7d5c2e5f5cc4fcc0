#!/usr/bin/env bash
# Installs the Debian packages Pindrel needs, only those that are missing, and
# fetches the pinned Ruffle package (cmake/ruffle.pin) into the user's cache.
# Safe to run again; uses sudo when not root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-webengine-dev libqt6opengl6-dev qt6-translations-l10n
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev nlohmann-json3-dev
  libunicorn-dev gcc-mingw-w64-i686
  clang libclang-rt-14-dev
  # The layer test and the naming check (clang-tidy, run-clang-tidy).
  python3 clang-tidy
  xvfb xauth imagemagick desktop-file-utils
  # Qt's GTK platform theme, which Debian's desktops install with Qt: GNOME
  # and the other GTK-based desktops start the program through it, and the
  # GNOME start test runs it.
  qt6-gtk-platformtheme
  # Qt's Wayland platform, for a native Wayland session.
  qt6-wayland
  # The dialog-mode test reads window properties from its own Xvfb over xcb.
  libxcb1-dev
  # The notification test runs a private session bus.
  dbus-daemon
  # The forms' 12-pixel face, WenQuanYi Zen Hei Sharp, is in fonts-wqy-zenhei.
  fonts-wqy-zenhei
  # The parse benchmark's timer and peak-memory reader.
  hyperfine time
  # The stand-in Flash audio player is compiled from Haxe.
  haxe
  # The listen benchmark: a sound server with a null sink, and sox to read it.
  pulseaudio pulseaudio-utils sox
  # Tags in downloaded MP3 and MP4 files; the tests read them back with mutagen.
  libtag1-dev python3-mutagen
)
# Ruffle comes from npm: the machine's own Node.js and npm when there are
# any, Debian's otherwise.
if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Ruffle: one release of the npm package, checked against the SHA-512 kept in
# cmake/ruffle.pin, into the cache where the build looks for it
# (cmake/PindrelRuffle.cmake). Nothing of it enters the source tree.
pin_value() { sed -n "s/^$1=//p" "$(dirname "$0")/../cmake/ruffle.pin"; }
ruffle_package="$(pin_value package)"
ruffle_version="$(pin_value version)"
ruffle_sha512="$(pin_value sha512)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/pindrel"
tarball="$cache/ruffle-rs-ruffle-$ruffle_version.tgz"
sha512_of() { sha512sum "$1" | cut -d' ' -f1; }
if [ ! -f "$tarball" ] || [ "$(sha512_of "$tarball")" != "$ruffle_sha512" ]; then
  echo "setup: fetching $ruffle_package@$ruffle_version with npm"
  mkdir -p "$cache"
  work="$(mktemp -d "$cache/fetch.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && npm pack --silent "$ruffle_package@$ruffle_version" >/dev/null)
  fetched="$work/ruffle-rs-ruffle-$ruffle_version.tgz"
  if [ ! -f "$fetched" ] || [ "$(sha512_of "$fetched")" != "$ruffle_sha512" ]; then
    echo "setup: $ruffle_package@$ruffle_version from npm does not match the SHA-512 in cmake/ruffle.pin" >&2
    exit 1
  fi
  mv "$fetched" "$tarball"
fi
