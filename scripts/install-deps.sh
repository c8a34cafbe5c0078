#!/usr/bin/env bash
# Installs everything Mirelle needs to build, run and test on Debian 12.
# Safe to run repeatedly: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git curl ca-certificates
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libayatana-appindicator3-dev libx11-dev libxres-dev
  libsqlite3-dev sqlite3 libsodium-dev libicu-dev nlohmann-json3-dev libcli11-dev libcpp-httplib-dev libssl-dev libbrotli-dev zlib1g-dev
  libcurl4-openssl-dev python3-aiosmtpd libpq-dev postgresql libzip-dev libgumbo-dev python3-jieba nginx wrk
  # the source of service/data/common-passwords.txt; a unit test checks the copy against it
  john-data
  libgtest-dev libgmock-dev clang libclang-rt-14-dev
  # the Wayland desktop suite: a headless compositor, keys through its virtual keyboard, screenshots
  sway wtype grim
  # what the desktop portal and its KDE backend (unpacked below) run on
  bubblewrap fuse3 libfuse3-3 libjson-glib-1.0-0 libpipewire-0.3-0 kio libkf5configcore5 libkf5configgui5 libkf5coreaddons5
  libkf5globalaccel-bin libkf5globalaccel5 libkf5i18n5 libkf5iconthemes5 libkf5itemviews5 libkf5kiocore5 libkf5kiofilewidgets5
  libkf5kiowidgets5 libkf5kiogui5 libkf5notifications5 libkf5service-bin libkf5service5 libkf5waylandclient5 libkf5windowsystem5
  libqt5core5a libqt5dbus5 libqt5gui5 libqt5printsupport5 libqt5qml5 libqt5quick5 libqt5widgets5
  chromium xvfb xdotool openbox x11-utils x11-xserver-utils xinput wmctrl dbus-x11 fonts-noto-cjk python3-gi python3-xlib libglib2.0-bin dunst xclip unzip
  dpkg-dev lintian desktop-file-utils appstream imagemagick gir1.2-gtk-3.0 librsvg2-bin icnsutils
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's desktop portal and its KDE backend, for the shortcut portal client's test against the
# real thing: unpacked into the build tree rather than installed, because installed they would be
# started by every GTK program on every session bus, the other test suites' buses included.
PORTAL_DIR=build/desktop-portal
if [ ! -x "$PORTAL_DIR/usr/libexec/xdg-desktop-portal" ] || ! ls "$PORTAL_DIR"/usr/lib/*/libexec/xdg-desktop-portal-kde >/dev/null 2>&1; then
  echo "unpacking xdg-desktop-portal and xdg-desktop-portal-kde into $PORTAL_DIR"
  debs=$(mktemp -d) && chmod 755 "$debs"  # apt hands the download to its own user
  download() { (cd "$debs" && apt-get download -qq xdg-desktop-portal xdg-desktop-portal-kde); }
  if ! download; then
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update -qq && download || echo "could not download the desktop portal; the Wayland suite's portal test will say so" >&2
  fi
  mkdir -p "$PORTAL_DIR"
  for deb in "$debs"/*.deb; do [ -e "$deb" ] && dpkg-deb -x "$deb" "$PORTAL_DIR"; done
  rm -rf "$debs"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
