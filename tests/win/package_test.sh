#!/usr/bin/env bash
# The release under Wine, as a user gets it: the portable zip holds the program and its
# read-me; the installer's silent install (/S) lays the program out for all users under
# Program Files with its Start-menu shortcut and its Apps & features entry; the installed
# program passes its self-check; the uninstaller takes away what was installed and
# nothing else (a file of the user's in the program folder stays).
# From the build: WINE_RUN, ZIP, SETUP, VERSION, OUT.
TEST_NAME=package
source "$(dirname "${BASH_SOURCE[0]}")/wine_gui.sh"

PRODUCT="霽川-印表機一鍵修復"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvelin'
rm -rf "$OUT" && mkdir -p "$OUT"
[ -f "$ZIP" ] && [ -f "$SETUP" ] || fail "build the dist target first (missing $ZIP or $SETUP)"

say "the zip: the two programs and the read-me, nothing else"
entries=$(cmake -E tar tf "$ZIP" | LC_ALL=C sort | tr '\n' ' ')
[ "$entries" = "README.txt corvelin-cli.exe corvelin.exe " ] || fail "the zip holds: $entries"
mkdir "$OUT/portable" && (cd "$OUT/portable" && cmake -E tar xf "$ZIP")
grep -q "霽川-印表機一鍵修復 $VERSION" "$OUT/portable/README.txt" || fail "the read-me does not name version $VERSION"

start_display
PREFIX=$(prefix_dir)
C="$PREFIX/drive_c"
INSTALLED="$C/Program Files/Corvelin"
LINK="$C/ProgramData/Microsoft/Windows/Start Menu/Programs/$PRODUCT.lnk"
# What the install may touch, listed before it and again after the uninstall.
listing() { (cd "$C" && find "Program Files" "ProgramData" -print 2>/dev/null | LC_ALL=C sort); }
listing >"$OUT/before.txt"
[ ! -e "$INSTALLED" ] || fail "a copy is installed already at $INSTALLED"

say "silent install"
"$WINE_RUN" "$(win_path "$SETUP")" /S || fail "the installer ended with $?"
for f in corvelin.exe corvelin-cli.exe uninstall.exe; do
  [ -f "$INSTALLED/$f" ] || fail "not installed: $f"
done
for f in corvelin.exe corvelin-cli.exe; do
  cmp -s "$INSTALLED/$f" "$OUT/portable/$f" || fail "the installed $f is not the zip's"
done
[ -f "$LINK" ] || fail "no Start-menu shortcut for all users at $LINK"
# reg export writes UTF-16, so the product's name comes through (reg query's console
# output would be in the OEM code page).
"$WINE_RUN" reg export "$KEY" "$(win_path "$OUT/key.reg")" /y >/dev/null 2>&1 || fail "no Apps & features entry ($KEY)"
iconv -f UTF-16 -t UTF-8 "$OUT/key.reg" | tr -d '\r' >"$OUT/uninstall-key.txt"
for want in "\"DisplayName\"=\"$PRODUCT\"" "\"DisplayVersion\"=\"$VERSION\"" \
            '"UninstallString"="\"C:\\Program Files\\Corvelin\\uninstall.exe\""' '"EstimatedSize"=dword:'; do
  grep -qF "$want" "$OUT/uninstall-key.txt" || fail "the Apps & features entry lacks: $want (see $OUT/uninstall-key.txt)"
done

say "the installed program's self-check"
installed_selftest

say "uninstall, with a file of the user's in the program folder"
echo "mine" >"$INSTALLED/notes.txt"
"$WINE_RUN" "C:\\Program Files\\Corvelin\\uninstall.exe" /S || fail "the uninstaller ended with $?"
# It copies itself to the temporary folder and works from there: wait for it.
deadline=$((SECONDS + 60))
while [ -e "$INSTALLED/uninstall.exe" ] || [ -e "$INSTALLED/corvelin.exe" ] || [ -e "$INSTALLED/corvelin-cli.exe" ]; do
  [ $SECONDS -lt $deadline ] || fail "the uninstaller left the program in place for 60 s"
  sleep 0.5
done
sleep 1  # its last steps after the files: the shortcut and the registry entry
[ ! -e "$LINK" ] || fail "the shortcut is still there"
if "$WINE_RUN" reg query "$KEY" >/dev/null 2>&1; then fail "the Apps & features entry is still there"; fi
[ "$(cat "$INSTALLED/notes.txt" 2>/dev/null)" = mine ] || fail "the user's file in the program folder was removed"
[ "$(ls -A "$INSTALLED")" = notes.txt ] || fail "the program folder still holds: $(ls -A "$INSTALLED")"
rm "$INSTALLED/notes.txt" && rmdir "$INSTALLED"
listing >"$OUT/after.txt"
diff "$OUT/before.txt" "$OUT/after.txt" >"$OUT/left.diff" || fail "the uninstall left or removed files: $(cat "$OUT/left.diff")"
say "passed"
