# Shared part of the mingw-w64 toolchain files: Debian's POSIX-thread
# compilers (so that std::thread and std::mutex exist) and a static runtime,
# so the programs run without any mingw DLL beside them. The including file
# sets CMAKE_SYSTEM_PROCESSOR and NRX_MINGW_TRIPLE first.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${NRX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NRX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NRX_MINGW_TRIPLE}-windres)

# Headers, libraries and packages only from the mingw sysroot, never the host's;
# programs (code generators, scripts) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${NRX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
