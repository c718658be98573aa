# GoogleTest: the installed package, or Debian's sources when cross-compiling.
include(GoogleTest)
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Newer GoogleTest sources name their targets GTest:: themselves.
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()

# corvelin_test(NAME SOURCES... [LIBS libs...] [PROPERTIES name value...]): one GoogleTest
# executable under CTest; PROPERTIES go to every test found in it.
function(corvelin_test name)
  cmake_parse_arguments(T "" "" "LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest_main ${T_LIBS})
  # The suites' shared helpers: "shared/sample_facts.h", ...
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  corvelin_warnings(${name})
  # The tests' own code at -O1 in the optimised builds: it runs in moments either way, and -O2
  # over GoogleTest's macros takes half as long again to compile. The code under test comes
  # from the libraries, compiled as the product is.
  target_compile_options(${name} PRIVATE
    $<$<AND:$<CONFIG:Release,RelWithDebInfo>,$<CXX_COMPILER_ID:GNU,Clang>>:-O1>)
  if(T_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${T_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
