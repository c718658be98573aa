# Warnings for our own targets; -Werror when CORVELIN_WERROR is on. C++ sources only: a
# Windows target also holds a resource script, which the resource compiler takes.
function(corvelin_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE
                           $<$<COMPILE_LANGUAGE:CXX>:/W4;/utf-8;$<$<BOOL:${CORVELIN_WERROR}>:/WX>>)
  else()
    target_compile_options(${target} PRIVATE
                           $<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wpedantic;$<$<BOOL:${CORVELIN_WERROR}>:-Werror>>)
  endif()
endfunction()
