# The Windows program's build, shared by scripts/test and scripts/package (sourced).
# configure_win_gui DIR [CMAKE ARGS...]: configures DIR as a Windows build of the whole
# program against the static Qt of scripts/qt-mingw.sh, which builds that Qt first when its
# cache is missing (once per machine, about an hour of processor time), through the preset
# mingw-gui of CMakePresets.json, which takes Qt's prefix from CORVELIN_QT_MINGW. Qt's
# toolchain file comes first and hands over to ours for the compilers; the host's moc, rcc
# and uic serve. The preset builds Release with the Linux trees' -O2 and no debug
# information: with it, linking the static Qt program was most of this build's time. Pass
# -DCMAKE_BUILD_TYPE=RelWithDebInfo to have it.
configure_win_gui() {
  local dir=$1 qt
  shift
  qt=$(scripts/qt-mingw.sh) || return
  CORVELIN_QT_MINGW=$qt cmake --preset mingw-gui -B "$dir" "$@"
}

# qt_mingw_ready: whether the Qt for MinGW-w64 of this machine's cache is complete (no build).
qt_mingw_ready() { [ -f "$(scripts/qt-mingw.sh --prefix)/.complete" ]; }

# show_wine_gui_output DIR: what the Windows program's tests under Wine left in DIR (one
# folder a test): the screenshots are copied beside it as DIR.first-failure, since a second
# run of the test replaces them, and the program's text output is printed.
show_wine_gui_output() {
  local dir=$1 kept=$1.first-failure f
  [ -d "$dir" ] || return 0
  rm -rf "$kept" && cp -r "$dir" "$kept"
  echo "== what the Windows program's tests left (kept in $kept):"
  find "$kept" -name '*.png' | sort | sed 's/^/   screenshot: /'
  find "$kept" -type f \( -name '*.txt' -o -name '*.err' -o -name '*.out' -o -name '*.log' \) -size -256k |
    sort | while read -r f; do
      echo "--- $f"
      cat "$f"
    done
}
