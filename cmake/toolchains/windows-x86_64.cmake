# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 toolchain
# (package g++-mingw-w64-x86-64-posix: the POSIX thread model, which
# std::thread needs), against the engine, regular-expression and Unicode
# libraries that scripts/windows-libraries.sh builds from Debian's source
# packages into .deps/libraries-windows-x86_64/ (Debian ships no Windows
# builds of them).
#
#   cmake -S . -B build-windows-x86_64 -DCMAKE_BUILD_TYPE=Release \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/windows-x86_64.cmake
#
# scripts/build-bundle.sh windows-x86_64 does this and packs the result.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VORN_CROSS_PREFIX x86_64-w64-mingw32-)

set(CMAKE_C_COMPILER ${VORN_CROSS_PREFIX}gcc-posix)
set(CMAKE_CXX_COMPILER ${VORN_CROSS_PREFIX}g++-posix)
set(CMAKE_RC_COMPILER ${VORN_CROSS_PREFIX}windres)

get_filename_component(vorn_windows_libraries
  ${CMAKE_CURRENT_LIST_DIR}/../../.deps/libraries-windows-x86_64 ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${vorn_windows_libraries})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${vorn_windows_libraries}/lib/pkgconfig)

# The whole-binary scripts start the tool through this.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# MinGW's linker stamps each executable and DLL with the time it was linked,
# so two builds of the same source would differ. The stamp is left zero:
# Windows loads and runs our files without it (it matters only to bound
# imports, which we do not use).
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
endforeach()
