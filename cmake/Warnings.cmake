# Warnings for our own targets; -Werror when CORVELIN_WERROR is on.
function(corvelin_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8 $<$<BOOL:${CORVELIN_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                           $<$<BOOL:${CORVELIN_WERROR}>:-Werror>)
  endif()
endfunction()
