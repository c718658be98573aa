# corvelin_win_resources(TARGET [CLI]): the program's Windows resources on TARGET: icon, version
# information and application manifest, from corvelin/corvelin.rc. CLI: the console program
# (its file names in the version information). Windows builds only.
set(_corvelin_rc_dir ${CMAKE_CURRENT_LIST_DIR}/../corvelin)
function(corvelin_win_resources target)
  if("CLI" IN_LIST ARGN)
    target_compile_definitions(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:CORVELIN_RC_CLI>)
  endif()
  set(gen ${CMAKE_BINARY_DIR}/corvelin-rc)
  configure_file(${_corvelin_rc_dir}/core/corvelin_version.h.in ${gen}/corvelin_version.h @ONLY)
  # The manifest carries the project's version too.
  configure_file(${_corvelin_rc_dir}/corvelin.manifest.in ${gen}/corvelin.manifest @ONLY)
  target_sources(${target} PRIVATE ${_corvelin_rc_dir}/corvelin.rc)
  # windres looks for the icon and the manifest along the include path.
  target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${gen};${_corvelin_rc_dir}>)
  if(MSVC)
    # The linker merges it with the manifest it writes itself.
    target_sources(${target} PRIVATE ${gen}/corvelin.manifest)
  else()
    target_compile_definitions(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:CORVELIN_RC_MANIFEST>)
  endif()
endfunction()
