# Runs the Windows executables of a cross build under Wine (tests and test discovery):
# a prefix of our own in the build folder, created on first use.
find_program(CORVELIN_WINE wine REQUIRED)
find_program(CORVELIN_WINESERVER wineserver PATHS /usr/lib/wine /usr/lib64/wine REQUIRED)
set(CORVELIN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
