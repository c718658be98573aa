#!/usr/bin/env bash
# The Windows Installer package under Wine's msiexec, as an IT department deploys it: a silent
# install (/qn) lays both programs out under Program Files with the Start-menu entry and an
# Apps & features entry carrying the version, and the installed program passes its
# self-check; a newer package replaces the older one (one entry, the newer version); the
# removal (/x) takes the programs, the shortcut and the entry away and leaves the backups.
# From the build: WINE_RUN, MSI, ZIP (the newer package is made from its programs),
# MAKE_MSI, ICON, VERSION, OUT.
TEST_NAME=msi
source "$(dirname "${BASH_SOURCE[0]}")/wine_gui.sh"

PRODUCT="霽川-印表機一鍵修復"
UNINSTALL='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
rm -rf "$OUT" && mkdir -p "$OUT"
[ -f "$MSI" ] && [ -f "$ZIP" ] || fail "build the dist target first (missing $MSI or $ZIP)"
command -v wixl >/dev/null && command -v msiinfo >/dev/null || fail "wixl and msitools are needed (scripts/deps.sh)"

# The newer package: the same programs and upgrade code, the last version number one higher.
NEWER_VERSION="${VERSION%.*}.$((${VERSION##*.} + 1))"
mkdir "$OUT/programs" && (cd "$OUT/programs" && cmake -E tar xf "$ZIP")
NEWER=$OUT/corvelin-$NEWER_VERSION-x64.msi
bash "$MAKE_MSI" "$NEWER" "$NEWER_VERSION" "$OUT/programs/corvelin.exe" "$OUT/programs/corvelin-cli.exe" \
     "$ICON" 2>"$OUT/make_msi.err" || fail "could not make the newer package: $(cat "$OUT/make_msi.err")"
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
OLD_CODE=$(product_code "$MSI")
NEW_CODE=$(product_code "$NEWER")
[ -n "$OLD_CODE" ] && [ "$OLD_CODE" != "$NEW_CODE" ] || fail "product codes '$OLD_CODE' and '$NEW_CODE'"

start_display
PREFIX=$(prefix_dir)
C="$PREFIX/drive_c"
INSTALLED="$C/Program Files/Corvelin"
# With ALLUSERS=1 Windows Installer points ProgramMenuFolder at the all-users Start menu
# (learn.microsoft.com/windows/win32/msi/allusers); Wine's msiexec keeps the user's.
start_menu_entry() {
  local l
  for l in "$C/ProgramData" "$C"/users/*/AppData/Roaming; do
    [ -e "$l/Microsoft/Windows/Start Menu/Programs/$PRODUCT.lnk" ] && return 0
  done
  return 1
}
start_menu_entry && fail "a Start-menu entry is there already"
[ ! -e "$INSTALLED/corvelin.exe" ] || fail "a copy is installed already at $INSTALLED"

# entry CODE: the Apps & features entry of one product code, as UTF-8 text (reg export writes
# UTF-16, so the product's name comes through); empty when there is none.
entry() {
  rm -f "$OUT/key.reg"
  "$WINE_RUN" reg export "$UNINSTALL\\$1" "$(win_path "$OUT/key.reg")" /y >/dev/null 2>&1 || return 0
  iconv -f UTF-16 -t UTF-8 "$OUT/key.reg" | tr -d '\r'
}
# msiexec_quiet LOG ARGS...: msiexec without a dialog, its verbose log in $OUT/LOG.log.
msiexec_quiet() {
  local log=$1
  shift
  "$WINE_RUN" msiexec "$@" /qn /l*v "$(win_path "$OUT/$log.log")"
}

say "silent install of $VERSION"
msiexec_quiet install /i "$(win_path "$MSI")" || fail "msiexec /i ended with $? (see $OUT/install.log)"
for f in corvelin.exe corvelin-cli.exe; do
  cmp -s "$INSTALLED/$f" "$OUT/programs/$f" || fail "not installed as released: $f"
done
start_menu_entry || fail "no Start-menu entry named $PRODUCT"
entry "$OLD_CODE" >"$OUT/entry-old.txt"
for want in "\"DisplayName\"=\"$PRODUCT\"" "\"DisplayVersion\"=\"$VERSION\""; do
  grep -qF "$want" "$OUT/entry-old.txt" || fail "the Apps & features entry lacks $want (see $OUT/entry-old.txt)"
done

say "the installed program's self-check"
installed_selftest

say "the newer package $NEWER_VERSION replaces it"
msiexec_quiet upgrade /i "$(win_path "$NEWER")" || fail "the upgrade ended with $? (see $OUT/upgrade.log)"
[ -z "$(entry "$OLD_CODE")" ] || fail "the older version's entry is still there"
entry "$NEW_CODE" | grep -qF "\"DisplayVersion\"=\"$NEWER_VERSION\"" || fail "no entry for $NEWER_VERSION"
[ -f "$INSTALLED/corvelin.exe" ] && [ -f "$INSTALLED/corvelin-cli.exe" ] || fail "the upgrade left no program"

say "removal, with a backup of the person's"
APPDATA_OURS=$(ls -d "$C"/users/*/AppData/Roaming | head -1)/Corvelin
mkdir -p "$APPDATA_OURS/backups" && echo '{}' >"$APPDATA_OURS/backups/msi-test.json"
msiexec_quiet remove /x "$(win_path "$NEWER")" || fail "msiexec /x ended with $? (see $OUT/remove.log)"
# Only the self-check's own result, written there above, may stay (the package cannot name
# a file it did not install).
left=$(ls -A "$INSTALLED" 2>/dev/null | grep -vx selftest_result.txt || true)
[ -z "$left" ] || fail "still there after the removal: $left"
rm -rf "$INSTALLED"
start_menu_entry && fail "the Start-menu entry is still there"
[ -z "$(entry "$NEW_CODE")" ] || fail "the Apps & features entry is still there"
[ -f "$APPDATA_OURS/backups/msi-test.json" ] || fail "the removal took the backups"
rm -rf "$APPDATA_OURS"
say "passed"
