# 64-bit ARM Linux: the sample conversion's vector code on NEON.
set(tonerip_processor aarch64)
set(tonerip_triple aarch64-linux-gnu)
set(tonerip_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
