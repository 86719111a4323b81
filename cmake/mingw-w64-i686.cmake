# Toolchain: 32-bit Windows with mingw-w64. Built only: running 32-bit
# programs needs the i386 Wine packages, which this rig does not install.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(NRX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
