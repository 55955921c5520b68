# Linux on another processor, with Debian's cross compiler for it
# (g++-<triple>) and its C library under /usr/<triple>; the tests run
# under qemu-user (Debian: qemu-user).  Included by the toolchain file of
# each processor, which sets tonerip_processor, tonerip_triple and
# tonerip_qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${tonerip_processor})

set(CMAKE_C_COMPILER ${tonerip_triple}-gcc)
set(CMAKE_CXX_COMPILER ${tonerip_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${tonerip_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config looks at the target's libraries only, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${tonerip_triple}/pkgconfig)

set(CMAKE_CROSSCOMPILING_EMULATOR ${tonerip_qemu} -L /usr/${tonerip_triple})
