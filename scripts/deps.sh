# Debian packages the build and the tests need; sourced by scripts/test and scripts/run.
# install_missing PKG... installs those not yet installed (non-interactive, no recommends).
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "== missing packages and no sudo: run as root, or install: ${missing[*]}" >&2
      return 1
    fi
    sudo="sudo"
  fi
  $sudo apt-get update -qq
  # sudo drops the environment: pass the front end through env.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

BUILD_PKGS=(cmake ninja-build ccache g++ pkg-config nlohmann-json3-dev libgtest-dev libgmock-dev googletest
            libbenchmark-dev qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n)
# The Windows build of the core, its tests and winsim, run under Wine (scripts/test), and
# of the whole program with its installer (nsis) and its Windows Installer package (wixl;
# msitools reads it back in the tests); scripts/package.
WIN_PKGS=(g++-mingw-w64-x86-64-posix mingw-w64 wine64 wine nsis wixl msitools)
# Qt for MinGW-w64 is built from Debian's source package of the host Qt (scripts/qt-mingw.sh).
QT_MINGW_PKGS=(dpkg-dev)
GUI_TEST_PKGS=(xvfb xauth xdotool x11-utils imagemagick fonts-noto-cjk fonts-noto-color-emoji
               xclip jq libx11-dev)  # the end-to-end tests (tests/e2e)
# The console report's JSON Schema check (tests/corvelin/programs/fleet_report_test.sh): a standard validator.
REPORT_TEST_PKGS=(python3-jsonschema)
# The fuzz targets' short run in scripts/test: clang with libFuzzer and the sanitizers.
FUZZ_PKGS=(clang libclang-rt-14-dev)
# The PowerShell grammar check over winsim's transcript (ps-syntax-check runs on node).
# Only when node or npm is missing: a machine may carry a node build of its own whose
# bundled npm conflicts with Debian's npm package.
PS_CHECK_PKGS=()
command -v node >/dev/null && command -v npm >/dev/null || PS_CHECK_PKGS=(nodejs npm)
# scripts/run: a virtual display for those who want the window without a desktop session.
RUN_PKGS=(xvfb xauth fonts-noto-cjk fonts-noto-color-emoji)

# ensure_deb_src: lets apt fetch Debian source packages from the archive this machine
# already uses (scripts/qt-mingw.sh builds Qt for Windows from the host Qt's source).
ensure_deb_src() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if apt-get source --print-uris -qq qt6-base >/dev/null 2>&1; then return 0; fi
  local uri suite file=/etc/apt/sources.list.d/corvelin-deb-src.sources
  uri=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $2 !~ /^\[/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  if [ -z "$uri" ] || [ -z "$suite" ]; then
    echo "== no Debian archive found in apt's sources to fetch Qt's source from" >&2
    return 1
  fi
  echo "== adding a deb-src entry for $suite (Qt's source package)" >&2
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$suite" | $sudo tee "$file" >/dev/null
  $sudo apt-get update -qq
}
