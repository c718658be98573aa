# corvelin_win_dist(TARGET CLI_TARGET): the `dist` target of a Windows build: TARGET's
# program (the window) and CLI_TARGET's (the console program) beside it, stripped, as the
# portable zip (the two programs and a read-me in Traditional Chinese), as the NSIS
# installer and as the Windows Installer package for IT departments (wixl), all named by
# the project's version, in CORVELIN_DIST_DIR.
set(CORVELIN_DIST_DIR ${PROJECT_SOURCE_DIR}/dist CACHE PATH "Where the dist target puts the release files")
find_program(CORVELIN_MAKENSIS makensis)
find_program(CORVELIN_WIXL wixl)
find_program(CORVELIN_MSIBUILD msibuild)
set(_corvelin_packaging_dir ${CMAKE_CURRENT_LIST_DIR}/../packaging)

function(corvelin_win_dist target cli_target)
  if(NOT CORVELIN_MAKENSIS OR NOT CORVELIN_WIXL OR NOT CORVELIN_MSIBUILD)
    message(STATUS "No makensis, wixl or msibuild (Debian: nsis, wixl, msitools): the dist target is left out")
    return()
  endif()
  set(stage ${CMAKE_BINARY_DIR}/dist-stage)
  set(base ${CORVELIN_DIST_DIR}/corvelin-${PROJECT_VERSION})
  set(zip ${base}-win64.zip)
  set(setup ${base}-setup.exe)
  set(msi ${base}-x64.msi)
  # Notepad on older Windows needs the byte-order mark (in the template) and CRLF.
  configure_file(${_corvelin_packaging_dir}/README.txt.in ${stage}/README.txt @ONLY NEWLINE_STYLE CRLF)
  add_custom_command(
    OUTPUT ${zip} ${setup} ${msi}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVELIN_DIST_DIR}
    COMMAND ${CMAKE_STRIP} --strip-all -o ${stage}/corvelin.exe $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_STRIP} --strip-all -o ${stage}/corvelin-cli.exe $<TARGET_FILE:${cli_target}>
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip
            corvelin.exe corvelin-cli.exe README.txt
    COMMAND ${CORVELIN_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION} -DEXE=${stage}/corvelin.exe
            -DCLI_EXE=${stage}/corvelin-cli.exe -DICON=${_corvelin_packaging_dir}/../corvelin/corvelin.ico
            -DOUTFILE=${setup} ${_corvelin_packaging_dir}/corvelin.nsi
    COMMAND bash ${_corvelin_packaging_dir}/make_msi.sh ${msi} ${PROJECT_VERSION} ${stage}/corvelin.exe
            ${stage}/corvelin-cli.exe ${_corvelin_packaging_dir}/../corvelin/corvelin.ico
    DEPENDS ${target} ${cli_target} ${_corvelin_packaging_dir}/corvelin.nsi ${_corvelin_packaging_dir}/corvelin.wxs
            ${_corvelin_packaging_dir}/make_msi.sh ${stage}/README.txt
    COMMENT "Windows release: ${zip}, ${setup} and ${msi}"
    VERBATIM)
  add_custom_target(dist DEPENDS ${zip} ${setup} ${msi})
  set(CORVELIN_DIST_ZIP ${zip} PARENT_SCOPE)
  set(CORVELIN_DIST_SETUP ${setup} PARENT_SCOPE)
  set(CORVELIN_DIST_MSI ${msi} PARENT_SCOPE)
endfunction()
