# corvelin_export_headers(target [PATH]): the target's users include its headers as
# "<PATH>/name.h" (PATH defaults to the folder's name; a folder inside a part names both, as
# "print_core/model") and see nothing else of the repository, so a library that does not
# link another cannot include it either. The build tree holds build/include/<target>/<PATH>,
# a link to the source folder (a junction on Windows, which needs no special rights).
function(corvelin_export_headers target)
  if(ARGC GREATER 1)
    set(path "${ARGV1}")
  else()
    get_filename_component(path "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  endif()
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  # A tree configured before the folder was split holds a link to the whole folder above it
  # (build/include/corvelin_core/corvelin): the other part would show through it, so it goes.
  string(REPLACE "/" ";" parts "${path}")
  list(POP_BACK parts)
  set(above "${root}")
  foreach(part IN LISTS parts)
    set(above "${above}/${part}")
    if(IS_SYMLINK "${above}")
      file(REMOVE "${above}")
      break()
    endif()
  endforeach()
  get_filename_component(parent "${root}/${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT EXISTS "${root}/${path}")
    if(CMAKE_HOST_WIN32)
      file(TO_NATIVE_PATH "${root}/${path}" link)
      file(TO_NATIVE_PATH "${CMAKE_CURRENT_SOURCE_DIR}" source)
      execute_process(COMMAND cmd /c mklink /J "${link}" "${source}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    else()
      file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${path}" SYMBOLIC)
    endif()
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
