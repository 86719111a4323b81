# One helper for every test of the project.
#   nrx_add_test(NAME <name> COMMAND <cmd...> LABELS <labels...>
#                [TIMEOUT <s>] [ENVIRONMENT <k=v...>] [FIXTURES <fixtures...>] [RUN_SERIAL])
# Labels name the area (protocol, net, cups, rig, linux-gui, udev, wine) so that
# `ctest -L <area>` runs one area.
function(nrx_add_test)
  cmake_parse_arguments(T "RUN_SERIAL" "NAME;TIMEOUT;WORKING_DIRECTORY" "COMMAND;LABELS;ENVIRONMENT;FIXTURES" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # Cross-built test programs run under Wine in the prefix that the
  # wine-prefix fixture prepares once per ctest run.
  list(GET T_COMMAND 0 T_PROGRAM)
  if(CMAKE_CROSSCOMPILING_EMULATOR AND TARGET ${T_PROGRAM})
    list(APPEND T_FIXTURES wine-prefix)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_COMMAND} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT})
  if(T_ENVIRONMENT)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(T_FIXTURES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  if(T_RUN_SERIAL)
    set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# GoogleTest: Debian ships the sources in /usr/src/googletest, which also
# build with mingw-w64 for the cross tests.
function(nrx_use_googletest)
  if(TARGET GTest::gtest_main)
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest QUIET)
  endif()
  if(NOT GTest_FOUND)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # GoogleTest 1.11 and later define these names themselves.
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  endif()
endfunction()
