#!/usr/bin/env bash
# Debian package figures: the .deb's size, the installed size dpkg records, and what takes it.
set -euo pipefail
cd "$(dirname "$0")/.."
deb="$(bash scripts/package.sh | tail -n 1)"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
kib() { echo "$(( ($1 + 1023) / 1024 )) KiB"; }
echo "package: $(basename "$deb")"
echo "package size: $(kib "$(stat -c %s "$deb")")"
echo "installed size (dpkg's Installed-Size): $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "  /usr/bin/mirelle (shell with the embedded web bundle): $(kib "$(stat -c %s "$root/usr/bin/mirelle")")"
echo "  /usr/bin/mirelle-service: $(kib "$(stat -c %s "$root/usr/bin/mirelle-service")")"
echo "  icons: $(du -sk "$root/usr/share/icons" | cut -f1) KiB on disk"
echo "web bundle embedded (web/dist): $(du -sk web/dist | cut -f1) KiB on disk"
node -e '
  const [size, installed] = process.argv.slice(1);
  import("./bench/figures.mjs").then(({ recordFigures }) =>
    recordFigures("debian-package", "bash bench/package.sh", [{ measure: "Debian package size / installed size", value: `${size} / ${installed} KiB` }]));
' "$(kib "$(stat -c %s "$deb")")" "$(dpkg-deb -f "$deb" Installed-Size)"
