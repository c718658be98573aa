# corvelin_export_headers(target): the target's users include its headers as
# "<folder>/name.h" and see nothing else of the repository, so a library that does not
# link another cannot include it either. The build tree holds build/include/<target>/<folder>,
# a link to the source folder (a junction on Windows, which needs no special rights).
function(corvelin_export_headers target)
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  file(MAKE_DIRECTORY "${root}")
  if(NOT EXISTS "${root}/${folder}")
    if(CMAKE_HOST_WIN32)
      file(TO_NATIVE_PATH "${root}/${folder}" link)
      file(TO_NATIVE_PATH "${CMAKE_CURRENT_SOURCE_DIR}" source)
      execute_process(COMMAND cmd /c mklink /J "${link}" "${source}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    else()
      file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${folder}" SYMBOLIC)
    endif()
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
