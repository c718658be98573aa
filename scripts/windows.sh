# The Windows program's build, shared by scripts/test and scripts/package (sourced).
# configure_win_gui DIR [CMAKE ARGS...]: configures DIR as a Windows build of the whole
# program against the static Qt of scripts/qt-mingw.sh, which builds that Qt first when its
# cache is missing (once per machine, about an hour of processor time). Qt's toolchain file comes
# first and hands over to ours for the compilers; the host's moc, rcc and uic serve.
configure_win_gui() {
  local dir=$1 qt
  shift
  qt=$(scripts/qt-mingw.sh)
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELIN_WERROR=ON \
        -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "$@"
}
