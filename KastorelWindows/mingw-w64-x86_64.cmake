# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers. The
# posix-thread variants are named on purpose: the win32-thread ones have no
# std::thread or std::mutex, and the unsuffixed names may point at them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KASTOREL_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KASTOREL_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KASTOREL_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${KASTOREL_MINGW_HOST}-windres)

# Libraries and headers come from mingw's own root (and from the prefix the
# Windows set-up builds, named explicitly); never from the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${KASTOREL_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 warns of overlapping copies inside libstdc++'s own std::string code
# when it inlines it at -O2 (GCC bug 105329); with -Werror that false alarm
# would stop the build.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")

# Programs are linked with the compiler's own runtime inside, so the .exe
# needs no mingw DLL next to it (without one, wine ends it with status 53 and
# says nothing).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Built programs run under wine on this machine.
find_program(KASTOREL_WINE wine)
if(KASTOREL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KASTOREL_WINE}")
endif()
