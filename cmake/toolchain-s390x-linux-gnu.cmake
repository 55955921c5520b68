# Big-endian Linux on IBM Z: the byte-by-byte paths' big-endian branches.
set(tonerip_processor s390x)
set(tonerip_triple s390x-linux-gnu)
set(tonerip_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
