# 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).  The posix
# thread model, as GoogleTest needs std::mutex, which the win32 model of
# GCC 12 lacks; everything, the C++ runtime and libwinpthread included, is
# linked statically, so that each .exe imports only DLLs that every
# Windows has.
# The tests run under wine (Debian: wine), in a wine prefix of the build
# tree's own, with wine's messages and its Mono and Gecko installers off.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(tonerip_triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${tonerip_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tonerip_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${tonerip_triple}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${tonerip_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks at the target's libraries only (there are none).
set(ENV{PKG_CONFIG_LIBDIR} /usr/${tonerip_triple}/lib/pkgconfig)

set(CMAKE_CROSSCOMPILING_EMULATOR
  env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine)
