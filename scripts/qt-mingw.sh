#!/usr/bin/env bash
# Builds the static Qt 6 that the Windows program links (Core, Gui, Widgets, the Windows
# platform plug-in and style), for MinGW-w64, from Debian's own source package of the host
# Qt, once, into a cache outside the tree. Prints the prefix on standard output; progress
# goes to standard error. A finished cache is reused as it is.
#   scripts/qt-mingw.sh            build when missing, print the prefix
#   scripts/qt-mingw.sh --prefix   print the prefix the cache would have, build nothing
# CORVELIN_QT_CACHE overrides the cache folder; JOBS the build's parallel jobs (2).
set -euo pipefail
cd "$(dirname "$0")/.."
REPO=$PWD

QT_VERSION=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/[-+~].*//')
[ -n "$QT_VERSION" ] || { echo "qt-mingw: qt6-base-dev is not installed" >&2; exit 1; }

# Only what the program needs: every module and feature it never touches is left out,
# which also keeps a first build on two cores within the CI budget.
QT_FLAGS=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_MANUAL_TESTS=OFF -DQT_GENERATE_SBOM=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=OFF
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF
  -DFEATURE_tabletevent=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
  # Qt 6.4 builds its DirectWrite font database only along with Direct2D, yet the Windows
  # plug-in refers to it whenever DirectWrite 3 is on: with Direct2D off the program does
  # not link. The GDI font database serves.
  -DFEATURE_directwrite3=OFF
  -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF
  # Widgets, dialogs and formats the window never shows or reads; smaller code compiles
  # faster too. The input dialog stays: the Windows style plug-in includes its header.
  -DFEATURE_optimize_size=ON
  -DFEATURE_graphicsview=OFF -DFEATURE_graphicseffect=OFF -DFEATURE_mdiarea=OFF
  -DFEATURE_calendarwidget=OFF -DFEATURE_datetimeedit=OFF -DFEATURE_dockwidget=OFF
  -DFEATURE_toolbox=OFF -DFEATURE_undoview=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF
  -DFEATURE_keysequenceedit=OFF -DFEATURE_fontcombobox=OFF -DFEATURE_datawidgetmapper=OFF
  -DFEATURE_progressdialog=OFF -DFEATURE_errormessage=OFF
  -DFEATURE_treewidget=OFF -DFEATURE_tablewidget=OFF
  -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF -DFEATURE_textodfwriter=OFF
  -DFEATURE_pdf=OFF -DFEATURE_movie=OFF -DFEATURE_imageformat_ppm=OFF -DFEATURE_imageformat_xbm=OFF
  -DFEATURE_systemtrayicon=OFF
)
TOOLCHAIN_ID=$(x86_64-w64-mingw32-g++-posix --version | head -1)
KEY=$(printf '%s\n' "$QT_VERSION" "$TOOLCHAIN_ID" "${QT_FLAGS[@]}" | sha256sum | cut -c1-12)
CACHE_ROOT=${XDG_CACHE_HOME:-$HOME/.cache}/corvelin
PREFIX=${CORVELIN_QT_CACHE:-$CACHE_ROOT/qt-$QT_VERSION-mingw-$KEY}

if [ "${1:-}" = --prefix ] || [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi

WORK=$CACHE_ROOT/work-$QT_VERSION-$KEY
mkdir -p "$WORK"
# One build at a time: a second caller (another test run) waits for the first and then
# finds the cache complete. A build started without the lock is waited for as well.
exec 9>"$CACHE_ROOT/qt-$KEY.lock"
if ! flock -n 9; then
  echo "== another run is building this Qt; waiting for it" >&2
  flock 9
fi
while pgrep -f -- "--build $WORK/build" >/dev/null; do
  echo "== another run is building this Qt in $WORK; waiting for it" >&2
  sleep 60
done
if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi

echo "== building Qt $QT_VERSION for MinGW-w64 (static) into $PREFIX" >&2
echo "== this happens once per machine and takes about half an hour on 2 idle cores" >&2

# Debian's source package of the host Qt: the same version, with its bundled pcre2, zlib,
# harfbuzz, freetype and libpng. apt needs a deb-src entry for the archive in use.
SRC=$(ls -d "$WORK"/qt6-base-*/ 2>/dev/null | head -1 || true)
if [ -z "$SRC" ] || [ ! -f "$SRC/CMakeLists.txt" ]; then
  source scripts/deps.sh
  install_missing dpkg-dev
  ensure_deb_src
  (cd "$WORK" && apt-get source -qq qt6-base >&2)
  SRC=$(ls -d "$WORK"/qt6-base-*/ | head -1)
fi

BUILD=$WORK/build
cmake -S "$SRC" -B "$BUILD" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/mingw-w64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$PREFIX" "${QT_FLAGS[@]}" >&2
cmake --build "$BUILD" -j"${JOBS:-2}" >&2
cmake --install "$BUILD" >&2
touch "$PREFIX/.complete"
rm -rf "$WORK"
echo "== Qt for MinGW-w64 ready: $PREFIX" >&2
echo "$PREFIX"
