# Cross-compiling for Linux on 64-bit Arm (aarch64) with Debian's cross
# toolchain (package crossbuild-essential-arm64), against the arm64 builds of
# Debian's libraries installed beside the machine's own (multiarch; see
# scripts/setup.sh --target linux-arm64).
#
#   cmake -S . -B build-linux-arm64 -DCMAKE_BUILD_TYPE=Release \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-arm64.cmake
#
# scripts/build-bundle.sh linux-arm64 does this and packs the result.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VORN_CROSS_PREFIX aarch64-linux-gnu-)

set(CMAKE_C_COMPILER ${VORN_CROSS_PREFIX}gcc-12)
set(CMAKE_CXX_COMPILER ${VORN_CROSS_PREFIX}g++-12)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries and headers from the target's multiarch folders only; programs
# (Python, the build tools) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# The test runner and the whole-binary scripts start the tool through this.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
