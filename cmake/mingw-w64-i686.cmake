# Toolchain: 32-bit Windows with mingw-w64. Built only: 32-bit code cannot run
# on these machines (the kernel refuses i386 executables).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(NRX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
