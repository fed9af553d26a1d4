# The whisper engine's GPU part: a library of ours, vorn-speech-vulkan,
# holding a whisper.cpp whose ggml has the Vulkan backend, which the tool
# loads only when the whisper engine runs (src/platform/engines/whisper/
# gpu/). It needs the machine's Vulkan loader; the tool does not, so a
# machine without one runs the whisper engine on the CPU as before.
#
# Two cached third-party builds make it (cmake/third_party_cache.cmake):
# - the shaders, compiled to SPIR-V once for every target, since SPIR-V does
#   not depend on it (cmake/vulkan/generate_shaders.sh; about ten minutes
#   on two cores);
# - whisper.cpp with GGML_VULKAN, per target, compiling those shaders'
#   sources instead of generating its own (patches/whisper.cpp/).
#
# Built where VORN_WHISPER_VULKAN is on: by default the self-contained
# Release builds for Linux and Windows on x86-64. Defines the target
# vorn-speech-vulkan.

if(CMAKE_SYSTEM_NAME MATCHES "^(Linux|Windows)$" AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64"
   AND VORN_SELF_CONTAINED)
  set(vorn_vulkan_default ON)
else()
  set(vorn_vulkan_default OFF)
endif()
option(VORN_WHISPER_VULKAN "Build the whisper engine's GPU part (Vulkan)" ${vorn_vulkan_default})
if(NOT VORN_WHISPER_VULKAN)
  return()
endif()

# The shader compiler, and which of its extensions it knows: ggml's build
# asks the same of it, and the generated sources must agree with what
# ggml-vulkan.cpp is then compiled to expect.
find_program(VORN_GLSLC glslc NO_CMAKE_FIND_ROOT_PATH REQUIRED)
vorn_tool_version(vorn_glslc_version ${VORN_GLSLC})
set(vorn_shader_features)
set(vorn_shaders_source ${WHISPER_SOURCE_DIR}/ggml/src/ggml-vulkan/vulkan-shaders)
set(vorn_feature_tests ${vorn_shaders_source}/feature-tests)
foreach(pair coopmat=COOPMAT coopmat2=COOPMAT2 coopmat2_decode_vector=COOPMAT2_DECODE_VECTOR
             integer_dot=INTEGER_DOT bfloat16=BFLOAT16)
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 test)
  list(GET pair 1 feature)
  execute_process(COMMAND ${VORN_GLSLC} -o - -fshader-stage=compute --target-env=vulkan1.3
      ${vorn_feature_tests}/${test}.comp
    OUTPUT_QUIET ERROR_VARIABLE glslc_error)
  if(NOT glslc_error MATCHES "extension not supported")
    list(APPEND vorn_shader_features -DGGML_VULKAN_${feature}_GLSLC_SUPPORT=ON)
  endif()
endforeach()

# Keyed by the shaders' folder alone (the generator's source is in it), so
# that a change elsewhere in whisper.cpp, a patch of ours among them, does
# not compile them again.
file(GLOB_RECURSE vorn_shader_files RELATIVE ${vorn_shaders_source} ${vorn_shaders_source}/*)
list(SORT vorn_shader_files)
set(vorn_shaders_listing "")
foreach(file IN LISTS vorn_shader_files)
  file(SHA256 ${vorn_shaders_source}/${file} digest)
  string(APPEND vorn_shaders_listing "${file} ${digest}\n")
endforeach()
string(SHA256 vorn_shaders_digest "${vorn_shaders_listing}")
vorn_tool_version(vorn_host_cxx_version c++)
vorn_third_party_entry(VULKAN_SHADERS
  NAME ggml-vulkan-shaders-${WHISPER_VERSION}
  FILES ${PROJECT_SOURCE_DIR}/cmake/vulkan/generate_shaders.sh
  VALUES "shaders ${vorn_shaders_digest}" "glslc ${vorn_glslc_version}"
         "generator c++ ${vorn_host_cxx_version}" ${vorn_shader_features})
if(NOT EXISTS ${VULKAN_SHADERS}/.complete)
  vorn_third_party_staging(staging ${VULKAN_SHADERS})
  # The generator is a program of the build machine's, whatever the target.
  ExternalProject_Add(vulkan_shaders_build
    SOURCE_DIR ${vorn_shaders_source}
    BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/vulkan-shaders-build
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=cc -DCMAKE_CXX_COMPILER=c++
               ${vorn_shader_features}
    # Runs whenever the entry is being made (see cmake/whisper.cmake).
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ${CMAKE_COMMAND} -E rm -rf ${staging}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/vulkan/generate_shaders.sh
      <BINARY_DIR>/vulkan-shaders-gen ${VORN_GLSLC}
      ${vorn_shaders_source} ${staging}
    COMMAND ${CMAKE_COMMAND} -DSTAGING=${staging} -DENTRY=${VULKAN_SHADERS}
      -DINPUTS=${VULKAN_SHADERS_INPUTS} -P ${PROJECT_SOURCE_DIR}/cmake/third_party_publish.cmake
    LOG_CONFIGURE ON
    LOG_OUTPUT_ON_FAILURE ON)
  set(vorn_shaders_dependency vulkan_shaders_build)
endif()

find_path(VORN_SPIRV_HEADERS spirv/unified1/spirv.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(VORN_VULKAN_HPP vulkan/vulkan.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(vorn_vulkan_options)
if(WIN32)
  # MinGW-w64 ships neither Vulkan's headers nor an import library for
  # vulkan-1.dll, the loader every Windows GPU driver installs. The headers
  # are the machine's own, which describe every platform; they are copied
  # into an entry of their own so that no other header of the machine's
  # reaches the MinGW build. The import library is made from the list of
  # the loader's functions that are called by name.
  get_filename_component(vorn_vulkan_headers ${VORN_VULKAN_HPP} DIRECTORY)
  get_filename_component(vorn_vulkan_headers ${vorn_vulkan_headers} DIRECTORY)
  file(STRINGS ${vorn_vulkan_headers}/vulkan/vulkan_core.h vorn_vulkan_header_version
    REGEX "^#define VK_HEADER_VERSION ")
  find_program(VORN_DLLTOOL ${VORN_CROSS_PREFIX}dlltool REQUIRED)
  vorn_tool_version(vorn_dlltool_version ${VORN_DLLTOOL})
  vorn_third_party_entry(VULKAN_WINDOWS_SDK
    NAME vulkan-sdk-${VORN_TARGET_NAME}
    FILES ${CMAKE_CURRENT_LIST_FILE} ${PROJECT_SOURCE_DIR}/cmake/vulkan/vulkan-1.def
    VALUES "${vorn_vulkan_header_version}" "dlltool ${vorn_dlltool_version}"
           "headers ${vorn_vulkan_headers}" "spirv ${VORN_SPIRV_HEADERS}")
  if(NOT EXISTS ${VULKAN_WINDOWS_SDK}/.complete)
    vorn_third_party_staging(staging ${VULKAN_WINDOWS_SDK})
    file(REMOVE_RECURSE ${staging})
    file(MAKE_DIRECTORY ${staging}/include ${staging}/lib)
    file(COPY ${vorn_vulkan_headers}/vulkan ${vorn_vulkan_headers}/vk_video
         ${VORN_SPIRV_HEADERS}/spirv DESTINATION ${staging}/include)
    # dlltool names the library's members after their temporary files,
    # which would otherwise carry this machine's path into the notices.
    execute_process(COMMAND ${VORN_DLLTOOL} -d ${PROJECT_SOURCE_DIR}/cmake/vulkan/vulkan-1.def
        -l libvulkan-1.dll.a --temp-prefix vulkan-1
      WORKING_DIRECTORY ${staging}/lib
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot make the import library of vulkan-1.dll")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DSTAGING=${staging} -DENTRY=${VULKAN_WINDOWS_SDK}
        -DINPUTS=${VULKAN_WINDOWS_SDK_INPUTS} -P ${PROJECT_SOURCE_DIR}/cmake/third_party_publish.cmake
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(Vulkan_INCLUDE_DIR ${VULKAN_WINDOWS_SDK}/include CACHE PATH "" FORCE)
  set(Vulkan_LIBRARY ${VULKAN_WINDOWS_SDK}/lib/libvulkan-1.dll.a CACHE FILEPATH "" FORCE)
  # ggml's build needs the shader compiler and the SPIR-V headers' package
  # to be found, though the shaders are compiled already and the headers
  # come from the entry above.
  find_package(SPIRV-Headers CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  list(APPEND vorn_vulkan_options
    -DVulkan_INCLUDE_DIR=${Vulkan_INCLUDE_DIR} -DVulkan_LIBRARY=${Vulkan_LIBRARY}
    -DVulkan_GLSLC_EXECUTABLE=${VORN_GLSLC}
    -DSPIRV-Headers_DIR=${SPIRV-Headers_DIR})
endif()
find_package(Vulkan REQUIRED)
vorn_whisper_build(WHISPER_VULKAN
  NAME whisper.cpp-vulkan-${WHISPER_VERSION}-${VORN_TARGET_NAME}-${WHISPER_BUILD_TYPE}
  BACKEND ggml-vulkan
  OPTIONS -DGGML_VULKAN=ON -DGGML_VULKAN_SHADERS_DIR=${VULKAN_SHADERS} ${vorn_vulkan_options}
  VALUES "shaders ${VULKAN_SHADERS}"
  DEPENDS ${vorn_shaders_dependency})
vorn_link_third_party(whisper-vulkan ${WHISPER_VULKAN_ENTRY})

# Only the part's entry is exported: its whisper.cpp, ggml and C++ runtime
# stay inside it, apart from the tool's own.
add_library(vorn-speech-vulkan MODULE
  src/platform/engines/whisper/gpu/vulkan_part.cc
  src/platform/engines/whisper/whisper_library.cc)
set_target_properties(vorn-speech-vulkan PROPERTIES
  PREFIX ""
  # Beside the tool in the build folder, where the tool looks first.
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(vorn-speech-vulkan PRIVATE ${PROJECT_SOURCE_DIR}/src)
if(NOT WIN32)
  # Not even the C++ runtime's "unique" symbols of our own code are exported.
  target_compile_options(vorn-speech-vulkan PRIVATE -fno-gnu-unique)
endif()
target_include_directories(vorn-speech-vulkan SYSTEM PRIVATE ${WHISPER_VULKAN_ENTRY}/include)
target_link_libraries(vorn-speech-vulkan PRIVATE ${WHISPER_VULKAN_LIBRARIES} Vulkan::Vulkan
  Threads::Threads m)
if(WIN32)
  target_link_options(vorn-speech-vulkan PRIVATE -static -s)
else()
  target_link_options(vorn-speech-vulkan PRIVATE -static-libstdc++ -static-libgcc
    LINKER:--exclude-libs,ALL LINKER:-z,defs)
endif()
if(TARGET whisper_vulkan_build)
  add_dependencies(vorn-speech-vulkan whisper_vulkan_build)
endif()
# Where the tool looks for it: beside the executable on Windows, and in
# lib/vorn-speech/ on Linux. Its own component, so that the bundle script
# can pack it as an archive of its own (scripts/build-bundle.sh).
if(WIN32)
  set(vorn_gpu_part_destination bin)
else()
  set(vorn_gpu_part_destination lib/vorn-speech)
endif()
install(TARGETS vorn-speech-vulkan LIBRARY DESTINATION ${vorn_gpu_part_destination}
  COMPONENT vulkan)
