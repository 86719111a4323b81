# Toolchain: 64-bit Windows with mingw-w64. Tests run under Wine through
# tools/rig/wine-run.sh, in the prefix the wine-prefix test fixture creates.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NRX_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

get_filename_component(NRX_RIG_DIR ${CMAKE_CURRENT_LIST_DIR}/../tools/rig ABSOLUTE)
set(NRX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NRX_RIG_DIR}/wine-run.sh ${NRX_WINE_PREFIX})
