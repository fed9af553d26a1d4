# FFmpeg for the reader (src/platform/audio/).
#
# The self-contained build (VORN_SELF_CONTAINED, see cmake/self_contained.cmake)
# links an audio-only FFmpeg compiled from the pinned Debian source that
# scripts/fetch-ffmpeg.sh puts in .deps/: static, no external libraries, no
# programs, no network, and nothing but the containers and codecs listed
# below. Like whisper.cpp it is built once per target and build type into the
# cache of third-party builds (cmake/third_party_cache.cmake), and it is not
# instrumented. The build folder's link third_party/ffmpeg names the entry
# (lib/ and include/).
#
# Every other build links Debian's shared FFmpeg libraries, the same version
# compiled from the same source: the two decode the formats below to the
# same samples (Debian's build has the same native decoders, which FFmpeg
# prefers over the external libraries it also has).
#
# Defines the target `ffmpeg_libraries`.

if(NOT VORN_SELF_CONTAINED)
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
  add_library(ffmpeg_libraries INTERFACE)
  target_link_libraries(ffmpeg_libraries INTERFACE PkgConfig::FFMPEG)
  return()
endif()

include(ExternalProject)

vorn_third_party_version(FFMPEG_VERSION ffmpeg)
# FFmpeg is under the LGPL and linked in statically, so a user may rebuild
# the tool with a changed FFmpeg (RELINKING.md of the bundle's notices):
# VORN_FFMPEG_SOURCE names their tree, which is built with the same
# options. Its key is the digest of its files, taken when CMake runs.
set(VORN_FFMPEG_SOURCE "" CACHE PATH
  "An FFmpeg source tree to build instead of the fetched one; run cmake again after changing it")
if(VORN_FFMPEG_SOURCE)
  get_filename_component(FFMPEG_SOURCE_DIR ${VORN_FFMPEG_SOURCE} ABSOLUTE)
  if(NOT EXISTS ${FFMPEG_SOURCE_DIR}/configure)
    message(FATAL_ERROR "VORN_FFMPEG_SOURCE: ${FFMPEG_SOURCE_DIR} is not an FFmpeg source tree (no configure)")
  endif()
  execute_process(
    COMMAND sh -c "find . -type f ! -path './.git/*' -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum"
    WORKING_DIRECTORY ${FFMPEG_SOURCE_DIR}
    OUTPUT_VARIABLE ffmpeg_source_digest OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ffmpeg_source_digest "tree ${ffmpeg_source_digest}")
else()
  set(FFMPEG_SOURCE_DIR ${PROJECT_SOURCE_DIR}/.deps/ffmpeg-${FFMPEG_VERSION})
  vorn_fetched_source(ffmpeg_source_digest ${FFMPEG_SOURCE_DIR} scripts/fetch-ffmpeg.sh)
endif()

# Optimised in both: FFmpeg relies on the compiler dropping dead code, and
# does not link without it.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(FFMPEG_BUILD_TYPE Debug)
  set(FFMPEG_DEBUG_OPTIONS --enable-debug)
else()
  set(FFMPEG_BUILD_TYPE Release)
  set(FFMPEG_DEBUG_OPTIONS --disable-debug)
endif()
# What the tool reads: the formats the README names, the telephone formats,
# and the containers that carry them beside video (whose video streams are
# found and passed over, never decoded). A format missing here is reported
# as "not in a known audio format" or "encoded as X, which this program
# cannot decode"; adding one is a line here and a fixture in
# tests/fixtures/audio/.
set(FFMPEG_DEMUXERS
  wav aiff caf      # uncompressed and telephone WAV, AIFF, Core Audio
  mp3 aac           # MPEG audio, raw AAC (ADTS)
  mov               # m4a, mp4, 3gp
  ogg matroska      # Ogg (Vorbis, Opus, FLAC), Matroska and WebM
  flac
  gsm amr g722)     # raw telephone streams
set(FFMPEG_DECODERS
  pcm_u8 pcm_s8
  pcm_s16le pcm_s16be pcm_s24le pcm_s24be pcm_s32le pcm_s32be
  pcm_f32le pcm_f32be pcm_f64le pcm_f64be
  pcm_mulaw pcm_alaw  # G.711
  # The float MP3 and AAC decoders: the ones FFmpeg picks when it has both
  # (as Debian's build does), so that samples match the shared build's.
  mp3float aac
  vorbis opus flac
  gsm gsm_ms          # GSM 06.10, raw and in WAV
  amrnb amrwb         # FFmpeg's own AMR decoders
  adpcm_g722)         # G.722
# The demuxers hand these codecs' packets to a parser where one exists;
# without it, packets would be split differently than in the shared build.
set(FFMPEG_PARSERS aac amr flac gsm mpegaudio opus vorbis)

if(WIN32)
  # MinGW's linker has none of ELF's hardening options, and a Windows
  # executable is relocated as a whole, not built position-independent.
  set(ffmpeg_target_os mingw32)
  set(ffmpeg_code_options)
else()
  string(TOLOWER ${CMAKE_SYSTEM_NAME} ffmpeg_target_os)
  # Hardened as Debian builds it; position-independent, since the tool is
  # a position-independent executable.
  set(ffmpeg_code_options --toolchain=hardened --enable-pic)
endif()
set(FFMPEG_CONFIGURE_OPTIONS
  ${ffmpeg_code_options}
  --enable-static --disable-shared
  --disable-programs --disable-doc --disable-network --disable-autodetect
  --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc
  ${FFMPEG_DEBUG_OPTIONS}
  --disable-everything
  --enable-swresample
  --enable-protocol=file)
# A cross build (cmake/toolchains/) names the target and the compilers its
# toolchain file chose.
if(CMAKE_CROSSCOMPILING)
  list(APPEND FFMPEG_CONFIGURE_OPTIONS
    --enable-cross-compile --arch=${CMAKE_SYSTEM_PROCESSOR} --target-os=${ffmpeg_target_os}
    --cc=${CMAKE_C_COMPILER} --cross-prefix=${VORN_CROSS_PREFIX})
endif()
foreach(kind demuxer decoder parser)
  string(TOUPPER ${kind} KIND)
  list(JOIN FFMPEG_${KIND}S "," names)
  list(APPEND FFMPEG_CONFIGURE_OPTIONS --enable-${kind}=${names})
endforeach()

# FFmpeg's configure picks gcc unless told otherwise, and assembles its x86
# code with nasm: both are inputs of the entry, as are the options above.
if(CMAKE_CROSSCOMPILING)
  set(ffmpeg_c_compiler ${CMAKE_C_COMPILER})
  set(ffmpeg_configuring_files ${CMAKE_TOOLCHAIN_FILE})
else()
  set(ffmpeg_c_compiler gcc)
  set(ffmpeg_configuring_files)
endif()
vorn_tool_version(ffmpeg_c_version ${ffmpeg_c_compiler})
set(ffmpeg_tool_versions "c ${ffmpeg_c_version}")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  vorn_tool_version(ffmpeg_nasm_version nasm)
  list(APPEND ffmpeg_tool_versions "nasm ${ffmpeg_nasm_version}")
endif()
list(JOIN FFMPEG_CONFIGURE_OPTIONS " " ffmpeg_options_text)
vorn_third_party_entry(FFMPEG_ENTRY
  NAME ffmpeg-${FFMPEG_VERSION}-${VORN_TARGET_NAME}-${FFMPEG_BUILD_TYPE}
  FILES ${CMAKE_CURRENT_LIST_FILE} ${PROJECT_SOURCE_DIR}/cmake/ffmpeg_configure.cmake
        ${ffmpeg_configuring_files}
  VALUES "source ${ffmpeg_source_digest}" ${ffmpeg_tool_versions} "options ${ffmpeg_options_text}"
         "type ${FFMPEG_BUILD_TYPE}")
vorn_link_third_party(ffmpeg ${FFMPEG_ENTRY})

set(FFMPEG_LIBRARIES
  ${FFMPEG_ENTRY}/lib/libavformat.a
  ${FFMPEG_ENTRY}/lib/libavcodec.a
  ${FFMPEG_ENTRY}/lib/libswresample.a
  ${FFMPEG_ENTRY}/lib/libavutil.a)

# Under a Makefile generator FFmpeg's make joins the build's own job slots
# (`cmake --build -jN` stays N jobs however many targets build at once);
# otherwise it takes one job per core.
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(FFMPEG_MAKE "$(MAKE)")
else()
  include(ProcessorCount)
  ProcessorCount(jobs)
  if(jobs EQUAL 0)
    set(jobs 2)
  endif()
  set(FFMPEG_MAKE make -j${jobs})
endif()

add_library(ffmpeg_libraries INTERFACE)
target_include_directories(ffmpeg_libraries SYSTEM INTERFACE ${FFMPEG_ENTRY}/include)
# The static libraries depend on each other in this order.
target_link_libraries(ffmpeg_libraries INTERFACE ${FFMPEG_LIBRARIES} Threads::Threads m)
if(WIN32)
  # The system's random numbers, for FFmpeg's random seeds.
  target_link_libraries(ffmpeg_libraries INTERFACE bcrypt)
endif()
# A complete entry is used as it is; otherwise the build makes it.
if(EXISTS ${FFMPEG_ENTRY}/.complete)
  return()
endif()

# FFmpeg installs into a scratch folder beside the entry, which becomes the
# entry once whole. It is configured for the prefix / and installed there by
# make's DESTDIR: FFmpeg writes its configure options into the library
# (avutil_configuration()), where a prefix would name this machine's cache. FFmpeg's configure rewrites its configuration every time
# it runs, which would recompile the whole library; it is run only when the
# options differ from the last run's in this build folder.
# The options travel as one argument, |-separated, which ExternalProject
# turns back into a list.
vorn_third_party_staging(ffmpeg_staging ${FFMPEG_ENTRY})
set(ffmpeg_build_dir ${CMAKE_BINARY_DIR}/third_party/ffmpeg-build)
list(JOIN FFMPEG_CONFIGURE_OPTIONS "|" FFMPEG_CONFIGURE_ARGUMENT)
ExternalProject_Add(ffmpeg_audio
  SOURCE_DIR ${FFMPEG_SOURCE_DIR}
  BINARY_DIR ${ffmpeg_build_dir}
  LIST_SEPARATOR |
  CONFIGURE_COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${FFMPEG_SOURCE_DIR} -DBINARY_DIR=${ffmpeg_build_dir}
    -DOPTIONS=--prefix=/|${FFMPEG_CONFIGURE_ARGUMENT}
    -P ${PROJECT_SOURCE_DIR}/cmake/ffmpeg_configure.cmake
  BUILD_COMMAND ${FFMPEG_MAKE}
  # Runs whenever the entry is being made (see cmake/whisper.cmake).
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ${CMAKE_COMMAND} -E rm -rf ${ffmpeg_staging}
  COMMAND ${FFMPEG_MAKE} install DESTDIR=${ffmpeg_staging}
  COMMAND ${CMAKE_COMMAND} -DSTAGING=${ffmpeg_staging} -DENTRY=${FFMPEG_ENTRY}
    -DINPUTS=${FFMPEG_ENTRY_INPUTS} -P ${PROJECT_SOURCE_DIR}/cmake/third_party_publish.cmake
  BUILD_BYPRODUCTS ${FFMPEG_LIBRARIES}
  # FFmpeg's make names each file it compiles: the progress of a first
  # build, which takes minutes. (A logged step would run its commands
  # outside make, where $(MAKE) means nothing.)
  LOG_CONFIGURE ON
  LOG_OUTPUT_ON_FAILURE ON)
add_dependencies(ffmpeg_libraries ffmpeg_audio)
