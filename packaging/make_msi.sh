#!/usr/bin/env bash
# Builds the Windows Installer package from corvelin.wxs beside this script:
#   make_msi.sh OUT.msi VERSION EXE CLI_EXE ICON
# Debian's wixl (msitools 0.101) keeps table strings in the database's default code page and
# silently empties those that do not fit, such as the product's Chinese name, and it cannot
# set another. So wixl builds the package with ASCII stand-ins; then msibuild sets the
# database to UTF-8 (65001, WiX's own default; Windows Installer converts from it, and the
# package shows no dialogs that could trip on it) and imports again the rows that carry the
# names, with the real ones.
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 OUT.msi VERSION EXE CLI_EXE ICON" >&2; exit 2; }
out=$1 version=$2 exe=$3 cli_exe=$4 icon=$5
PRODUCT="霽川-印表機一鍵修復"
PUBLISHER="霽川"
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# wixl finds a source file only by a name relative to the folder it runs in.
cp "$exe" "$tmp/corvelin.exe"
cp "$cli_exe" "$tmp/corvelin-cli.exe"
cp "$icon" "$tmp/corvelin.ico"
(cd "$tmp" && wixl -a x64 -D Version="$version" -D Product=CorvelinProductName -D Publisher=CorvelinPublisherName \
   -D Exe=corvelin.exe -D CliExe=corvelin-cli.exe -D Icon=corvelin.ico -o package.msi "$here/corvelin.wxs")
printf '\r\n\r\n65001\t_ForceCodepage\r\n' >"$tmp/_ForceCodepage.idt"
tables=(_ForceCodepage)
for table in Property Shortcut; do
  msiinfo export "$tmp/package.msi" "$table" |
    sed "s/CorvelinProductName/$PRODUCT/g; s/CorvelinPublisherName/$PUBLISHER/g" >"$tmp/$table.idt"
  tables+=("$table")
done
for table in "${tables[@]}"; do
  msibuild "$tmp/package.msi" -i "$tmp/$table.idt"
done
if msiinfo export "$tmp/package.msi" Property | grep -q CorvelinP; then
  echo "make_msi: a stand-in name is left in the package" >&2
  exit 1
fi
mv "$tmp/package.msi" "$out"
