# The Windows side, cross-built with mingw-w64 from the native build: this
# same source tree is configured once per Windows architecture, with the
# toolchain file of that architecture, into <build>/windows-<arch>. Building the
# native tree builds them too; the x86_64 tests run under Wine as one native
# test (label wine) that runs the cross build's ctest.
include(ExternalProject)

# Inner builds do not share the outer build's job limit; keep them modest.
set(NRX_CROSS_JOBS 2 CACHE STRING "Parallel jobs of each mingw-w64 cross build")

# Architectures whose tests run here (Wine runs 64-bit programs only).
set(_nrx_tested_archs x86_64)

# Build settings of the Windows program given to the outer build reach the
# cross builds too.
set(_nrx_cross_settings)
if(DEFINED NRX_OEM_URL)
  list(APPEND _nrx_cross_settings -DNRX_OEM_URL=${NRX_OEM_URL})
endif()

foreach(arch x86_64 i686)
  set(_nrx_compiler ${arch}-w64-mingw32-g++-posix)
  find_program(_nrx_cross_cxx_${arch} ${_nrx_compiler})
  if(NOT _nrx_cross_cxx_${arch})
    message(FATAL_ERROR "${_nrx_compiler} not found: install g++-mingw-w64-x86-64-posix and "
                        "g++-mingw-w64-i686-posix, or configure with -DNRX_CROSS_WINDOWS=OFF")
  endif()

  set(_nrx_dir ${CMAKE_BINARY_DIR}/windows-${arch})
  ExternalProject_Add(windows-${arch}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${_nrx_dir}
    PREFIX ${CMAKE_BINARY_DIR}/windows-${arch}-steps
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-${arch}.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DNRX_WERROR=${NRX_WERROR}
      -DNRX_FUZZ=OFF
      ${_nrx_cross_settings}
      # The native printer simulator, for the tests that run in the network rig.
      -DNRX_PRINTER_SIM=$<TARGET_FILE:printer-sim>
    DEPENDS printer-sim
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel ${NRX_CROSS_JOBS}
    INSTALL_COMMAND ""
    # The inner build knows its own dependencies; always ask it.
    BUILD_ALWAYS TRUE
    # One cross build at a time, with its output shown as it comes.
    USES_TERMINAL_CONFIGURE TRUE
    USES_TERMINAL_BUILD TRUE)

  if(arch IN_LIST _nrx_tested_archs)
    nrx_add_test(NAME windows-${arch}
                 COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${_nrx_dir} --output-on-failure
                 LABELS wine TIMEOUT 900)
  endif()
endforeach()
