# whisper.cpp, built from the pinned source that scripts/fetch-whisper.sh puts
# in .deps/. It is built once per target and build type into the cache of
# third-party builds (cmake/third_party_cache.cmake), outside any one build
# folder or clone, so the plain and the sanitizer builds of the tests share it
# instead of compiling ggml three times, and a second clone compiles it not
# at all. It is not instrumented: it is a third-party library whose inside we
# do not test, and the sanitizers still check every call we make into it from
# our side.
#
# Defines the target `whisper_engine` (the CPU build the tool links) and the
# function vorn_whisper_build(), which cmake/whisper_vulkan.cmake also
# builds the GPU part's whisper.cpp with. The build folder's link
# third_party/whisper names the CPU build's entry: lib/ and include/, and
# for the machine's own target bin/whisper-cli, which the benchmarks compare
# with, built from this very configuration.

include(ExternalProject)

vorn_third_party_version(WHISPER_VERSION whisper.cpp)
set(WHISPER_SOURCE_DIR ${PROJECT_SOURCE_DIR}/.deps/whisper.cpp-${WHISPER_VERSION})
vorn_fetched_source(whisper_source_digest ${WHISPER_SOURCE_DIR} scripts/fetch-whisper.sh)

if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(WHISPER_BUILD_TYPE Debug)
else()
  set(WHISPER_BUILD_TYPE Release)
endif()
# A cross build hands whisper.cpp its toolchain file, which names the
# compilers; a native one the compilers it was configured with.
if(CMAKE_TOOLCHAIN_FILE)
  get_filename_component(whisper_toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  set(WHISPER_COMPILER_ARGS -DCMAKE_TOOLCHAIN_FILE=${whisper_toolchain})
  set(whisper_configuring_files ${whisper_toolchain})
  set(whisper_c_compiler ${CMAKE_C_COMPILER})
else()
  set(whisper_c_compiler cc)
  set(WHISPER_COMPILER_ARGS -DCMAKE_C_COMPILER=${whisper_c_compiler} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER})
  set(whisper_configuring_files)
endif()

# Built by MinGW, ggml uses declarations that Debian's MinGW-w64 headers
# lack (a header of ours supplies them to every source), and names its
# archives without the "lib" prefix.
if(WIN32)
  set(whisper_declarations ${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64-10-declarations.h)
  set(whisper_flags "-include ${whisper_declarations}")
  list(APPEND whisper_configuring_files ${whisper_declarations})
  set(ggml_prefix "")
else()
  set(whisper_flags "")
  set(ggml_prefix lib)
endif()
# ggml's asserts print their source file's path: it is named within
# whisper.cpp's release (whisper.cpp-VERSION/ggml/src/ggml.c), never by the
# folder it was built in (cmake/build_paths.cmake). The options name this
# build's folders, so they are no input of the entry; the maps they make are
# the same in every checkout.
get_filename_component(whisper_source_parent ${WHISPER_SOURCE_DIR} DIRECTORY)
vorn_path_maps(whisper_path_maps ${WHISPER_SOURCE_DIR}/=whisper.cpp-${WHISPER_VERSION}/)
list(JOIN whisper_path_maps " " whisper_path_flags)
string(STRIP "${whisper_flags} ${whisper_path_flags}" whisper_flags)
list(APPEND WHISPER_COMPILER_ARGS "-DCMAKE_C_FLAGS=${whisper_flags}" "-DCMAKE_CXX_FLAGS=${whisper_flags}")

vorn_tool_version(whisper_c_version ${whisper_c_compiler})
vorn_tool_version(whisper_cxx_version ${CMAKE_CXX_COMPILER})

# vorn_whisper_build(<prefix> NAME <entry-name> [BACKEND <ggml-library>]
#                    [OPTIONS <cmake-option>...] [FILES <file>...]
#                    [VALUES <text>...] [DEPENDS <target>...] [CLI])
#
# Builds whisper.cpp into the cache entry <entry-name>-<digest>, keyed by
# the source, the compilers, the build type and the given FILES and VALUES,
# with the configuration below plus OPTIONS. Sets <prefix>_ENTRY and
# <prefix>_LIBRARIES (the archives, in link order, the BACKEND's archive
# among ggml's), and defines the target <prefix in lower case>_build when
# the entry is yet to be made (after DEPENDS). With CLI, whisper-cli is built too, for the
# machine's own target.
function(vorn_whisper_build prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CLI" "NAME;BACKEND" "OPTIONS;FILES;VALUES;DEPENDS")
  string(TOLOWER ${prefix} target)
  vorn_third_party_entry(entry
    NAME ${arg_NAME}
    FILES ${CMAKE_CURRENT_FUNCTION_LIST_FILE} ${PROJECT_SOURCE_DIR}/cmake/build_paths.cmake
          ${whisper_configuring_files} ${arg_FILES}
    VALUES "source ${whisper_source_digest}" "c ${whisper_c_version}" "c++ ${whisper_cxx_version}"
           "type ${WHISPER_BUILD_TYPE}" ${arg_OPTIONS} ${arg_VALUES})
  set(libraries ${entry}/lib/libwhisper.a ${entry}/lib/${ggml_prefix}ggml.a)
  if(arg_BACKEND)
    list(APPEND libraries ${entry}/lib/${ggml_prefix}${arg_BACKEND}.a)
  endif()
  foreach(archive ggml-cpu ggml-base)
    list(APPEND libraries ${entry}/lib/${ggml_prefix}${archive}.a)
  endforeach()
  set(${prefix}_ENTRY ${entry} PARENT_SCOPE)
  set(${prefix}_LIBRARIES ${libraries} PARENT_SCOPE)
  # A complete entry is used as it is; otherwise the build makes it.
  if(EXISTS ${entry}/.complete)
    return()
  endif()

  include(ProcessorCount)
  ProcessorCount(jobs)
  if(jobs EQUAL 0)
    set(jobs 2)
  endif()
  set(targets whisper)
  if(arg_CLI AND NOT CMAKE_CROSSCOMPILING)
    list(APPEND targets whisper-cli)
  endif()
  vorn_third_party_staging(staging ${entry})
  set(build_dir ${CMAKE_BINARY_DIR}/third_party/${target}-build)
  # What the entry holds: the headers, the archives and whisper-cli.
  set(copy "${WHISPER_SOURCE_DIR}/include=include\n${WHISPER_SOURCE_DIR}/ggml/include=include\n")
  foreach(library IN LISTS libraries)
    get_filename_component(name ${library} NAME)
    if(name MATCHES "whisper")
      string(APPEND copy "${build_dir}/src/${name}=lib\n")
    elseif(name MATCHES "ggml-(vulkan)")
      string(APPEND copy "${build_dir}/ggml/src/ggml-${CMAKE_MATCH_1}/${name}=lib\n")
    else()
      string(APPEND copy "${build_dir}/ggml/src/${name}=lib\n")
    endif()
  endforeach()
  if("whisper-cli" IN_LIST targets)
    string(APPEND copy "${build_dir}/bin/whisper-cli=bin\n")
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/third_party/${target}.copy "${copy}")

  ExternalProject_Add(${target}_build
    SOURCE_DIR ${WHISPER_SOURCE_DIR}
    BINARY_DIR ${build_dir}
    # ggml and whisper.cpp ask git, while they are configured, for the
    # commit of the folder they are built from, and compile it in. Their
    # source is no repository, so git would find the checkout around .deps/
    # and name our commit: an entry of the cache would then differ with the
    # commit of whichever checkout made it. git stops at the source's own
    # folder, so they say "unknown", as in any build of their release.
    CMAKE_COMMAND ${CMAKE_COMMAND} -E env GIT_CEILING_DIRECTORIES=${whisper_source_parent}
      ${CMAKE_COMMAND}
    CMAKE_ARGS
      -DCMAKE_BUILD_TYPE=${WHISPER_BUILD_TYPE}
      ${WHISPER_COMPILER_ARGS}
      -DCMAKE_POSITION_INDEPENDENT_CODE=ON
      -DBUILD_SHARED_LIBS=OFF
      -DWHISPER_BUILD_TESTS=OFF
      # Examples are configured for whisper-cli; the others are not built.
      -DWHISPER_BUILD_EXAMPLES=ON
      -DWHISPER_BUILD_SERVER=OFF
      -DWHISPER_CURL=OFF
      -DWHISPER_SDL2=OFF
      # ggml's own thread pool instead of OpenMP: no runtime to ship beside
      # the tool, and nothing hidden from ThreadSanitizer.
      -DGGML_OPENMP=OFF
      -DGGML_BLAS=OFF
      -DGGML_CCACHE=OFF
      # Not the build machine's own instruction set: the tool ships to other
      # machines, and a kernel the processor lacks (AVX-512 on most laptops)
      # ends the process on its first matrix product. With NATIVE off, ggml
      # targets x86-64-v3 (SSE4.2, AVX, AVX2, FMA, F16C, BMI2: Intel since
      # 2013, AMD since 2015); other architectures ignore these switches. They
      # are spelled out because ggml's defaults for them stay cached from a
      # native configuration, which would leave a build with no SIMD at all.
      -DGGML_NATIVE=OFF
      -DGGML_SSE42=ON -DGGML_AVX=ON -DGGML_AVX2=ON -DGGML_FMA=ON -DGGML_F16C=ON -DGGML_BMI2=ON
      -DGGML_AVX512=OFF
      ${arg_OPTIONS}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${targets} -j${jobs}
    # Defined only while the entry is being made, so the build step runs
    # every time: make's own dependencies then decide what to compile again.
    # Left to its stamp, a build folder that made an entry for an earlier
    # source (another patch) skipped the build and published the old archives
    # under the new entry's key.
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ${CMAKE_COMMAND} -E rm -rf ${staging}
    COMMAND ${CMAKE_COMMAND} -DSTAGING=${staging} -DENTRY=${entry}
      -DINPUTS=${entry_INPUTS}
      -DCOPY=${CMAKE_BINARY_DIR}/third_party/${target}.copy
      -P ${PROJECT_SOURCE_DIR}/cmake/third_party_publish.cmake
    BUILD_BYPRODUCTS ${libraries}
    DEPENDS ${arg_DEPENDS}
    # The compile's own progress shows, since the first build takes minutes.
    LOG_CONFIGURE ON
    LOG_OUTPUT_ON_FAILURE ON)
endfunction()

# The CPU build, linked into the tool.
vorn_whisper_build(WHISPER NAME whisper.cpp-${WHISPER_VERSION}-${VORN_TARGET_NAME}-${WHISPER_BUILD_TYPE}
  CLI OPTIONS -DGGML_VULKAN=OFF)
vorn_link_third_party(whisper ${WHISPER_ENTRY})
add_library(whisper_engine INTERFACE)
target_include_directories(whisper_engine SYSTEM INTERFACE ${WHISPER_ENTRY}/include)
# The static libraries depend on each other in this order.
target_link_libraries(whisper_engine INTERFACE ${WHISPER_LIBRARIES} Threads::Threads ${CMAKE_DL_LIBS} m)
if(TARGET whisper_build)
  add_dependencies(whisper_engine whisper_build)
endif()
