# Keeps the folders a build ran in out of what it makes.
#
# A compiler writes the paths it was given into its output: __FILE__ in
# assertion messages (ggml's and re2's are in the shipped binaries), debug
# information, and the names of headers it read. Those paths name the
# builder's checkout, build folder and cache of third-party builds, often
# below their home folder; shipped, they would tell every user of every
# application where we built it, and make two builds of the same source in
# different folders differ. GCC's -ffile-prefix-map rewrites each such path
# as it is written, so every compilation here names its files relative to a
# fixed, meaningless root instead:
#
#   the checkout            ->  (nothing: src/main.cc)
#   the build folder        ->  build/
#   the third-party cache   ->  deps/ (entries are named by their inputs'
#                                digest, the same in every cache)
#
# A crash report keeps what it needs: the file within its project and the
# line. GCC applies the last matching map, so the more specific folders (a
# build folder or a cache inside the checkout, a third-party source in it)
# come after.
#
# Defines vorn_path_maps(<out-var> [<folder>=<name>]...): the compiler options
# for the three folders above, followed by the given extra maps.

function(vorn_path_maps out)
  set(maps
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/
    -ffile-prefix-map=${VORN_DEPS_CACHE}/=deps/)
  foreach(extra IN LISTS ARGN)
    list(APPEND maps -ffile-prefix-map=${extra})
  endforeach()
  set(${out} ${maps} PARENT_SCOPE)
endfunction()
