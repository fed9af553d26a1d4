# The cache of third-party builds (FFmpeg, whisper.cpp), shared by every
# clone and build folder on the machine.
#
# Compiling FFmpeg and ggml takes most of a cold build, and their inputs
# rarely change. So each is built once per target and build type into an
# entry of this cache, outside the clone, and reused by every later build
# whose inputs are the same. An entry's name ends in a digest of everything
# that goes into it: the source's digest (written by the fetch script), the
# patches' digest, the files that configure it, the toolchain file, the
# compilers' versions and the build type. A changed input is a new name, so
# it is built afresh; nothing is ever rebuilt in place.
#
# An entry is built in a scratch folder beside it and renamed into place
# once whole (cmake/third_party_publish.cmake), so an entry that exists is
# complete; `.complete` inside it says so once more, and is what is checked.
# Deleting the cache is always safe: what is missing is built again.
#
# Where: $VORN_DEPS_CACHE, else $XDG_CACHE_HOME/vorn-speech/deps, else
# ~/.cache/vorn-speech/deps.
#
# Defines VORN_DEPS_CACHE and the functions vorn_third_party_entry() and
# vorn_third_party_staging().

if(DEFINED ENV{VORN_DEPS_CACHE} AND NOT "$ENV{VORN_DEPS_CACHE}" STREQUAL "")
  set(vorn_cache_default "$ENV{VORN_DEPS_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(vorn_cache_default "$ENV{XDG_CACHE_HOME}/vorn-speech/deps")
else()
  set(vorn_cache_default "$ENV{HOME}/.cache/vorn-speech/deps")
endif()
set(VORN_DEPS_CACHE ${vorn_cache_default} CACHE PATH "Where third-party builds are kept and reused")

# The first line a tool prints of its version ("gcc (Debian 12.2.0-14) 12.2.0"),
# which names the exact compiler package a build was made with.
function(vorn_tool_version out tool)
  execute_process(COMMAND ${tool} --version OUTPUT_VARIABLE text ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot run ${tool} --version")
  endif()
  string(REGEX REPLACE "\n.*" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# vorn_third_party_entry(<out-var> NAME <name> FILES <file>... VALUES <text>...)
#
# Sets <out-var> to the entry's folder for the inputs given,
# <cache>/<name>-<digest>, and <out-var>_INPUTS to a file in the build folder
# that lists those inputs (the publishing step keeps it in the entry). FILES are hashed by content (a missing one is an
# error: it would make every build look alike); VALUES are taken as they are
# (versions, the build type, the source's digest). The same inputs, in the
# same order, give the same folder in any clone.
function(vorn_third_party_entry out)
  cmake_parse_arguments(ARG "" "NAME" "FILES;VALUES" ${ARGN})
  set(inputs "")
  foreach(file IN LISTS ARG_FILES)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${ARG_NAME}: ${file} is missing")
    endif()
    file(SHA256 ${file} digest)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${file})
    string(APPEND inputs "file ${name} ${digest}\n")
  endforeach()
  foreach(value IN LISTS ARG_VALUES)
    string(APPEND inputs "value ${value}\n")
  endforeach()
  string(SHA256 key "${inputs}")
  string(SUBSTRING ${key} 0 20 key)
  set(${out} ${VORN_DEPS_CACHE}/${ARG_NAME}-${key} PARENT_SCOPE)
  # What the key was made of, for whoever wonders why an entry was rebuilt.
  set(record ${CMAKE_BINARY_DIR}/third_party/${ARG_NAME}.inputs)
  file(WRITE ${record} "${inputs}")
  set(${out}_INPUTS ${record} PARENT_SCOPE)
endfunction()

# vorn_third_party_staging(<out-var> <entry>): the scratch folder beside
# <entry> that this build folder fills before it is renamed into place. It is
# named after the build folder, so two build folders that make the same entry
# at once never write into each other's.
function(vorn_third_party_staging out entry)
  string(SHA256 tag ${CMAKE_BINARY_DIR})
  string(SUBSTRING ${tag} 0 8 tag)
  set(${out} ${entry}.partial-${tag} PARENT_SCOPE)
endfunction()

# The build folder names each component's entry by a link of its own
# (<build>/third_party/<component>), for the scripts that use what is in it
# (the benchmarks' whisper-cli, the fuzzers' ggml, the bundle's notices).
function(vorn_link_third_party component entry)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/third_party)
  file(CREATE_LINK ${entry} ${CMAKE_BINARY_DIR}/third_party/${component} SYMBOLIC)
endfunction()

# vorn_third_party_version(<out-var> <name>): the upstream version
# cmake/versions.txt pins for <name>.
function(vorn_third_party_version out name)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/versions.txt lines REGEX "^${name} ")
  if(NOT lines MATCHES "^${name} ([^ ]+)$")
    message(FATAL_ERROR "cmake/versions.txt has no single version for ${name}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# vorn_fetched_source(<out-digest-var> <folder> <fetch-script>): the digest
# the fetch script left in <folder>/.complete, which names the exact source
# it put there; stops the configuration, naming the script, when the source
# is missing.
function(vorn_fetched_source out folder script)
  if(NOT EXISTS ${folder}/.complete)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${folder})
    message(FATAL_ERROR "${name} is missing: run scripts/setup.sh (or ${script})")
  endif()
  file(READ ${folder}/.complete digest)
  string(STRIP "${digest}" digest)
  set(${out} "${digest}" PARENT_SCOPE)
endfunction()
