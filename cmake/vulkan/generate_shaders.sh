#!/usr/bin/env bash
# Compiles ggml's Vulkan shaders to SPIR-V and writes them as the C++
# sources ggml-vulkan is built from: ggml-vulkan-shaders.hpp and one
# <shader>.comp.cpp per shader, in OUTPUT. SPIR-V is the same whatever the
# target, so this runs once for every target (cmake/whisper_vulkan.cmake)
# and each target's build compiles the sources it leaves.
#
# Usage: cmake/vulkan/generate_shaders.sh GENERATOR GLSLC SHADERS OUTPUT
#   GENERATOR: ggml's vulkan-shaders-gen, built for this machine
#   SHADERS: ggml's vulkan-shaders folder (the *.comp files)
# The generator spreads each shader's variants over the cores itself, so
# the shaders are taken one at a time.
set -euo pipefail
generator=$1 glslc=$2 shaders=$3 output=$4
# Debian 12's glslc leaves the upper half of some 16-bit constants'
# literal words unset (valgrind: "depends on uninitialised value(s)" in
# SPIRV-Tools), so they hold whatever its heap held: the SPIR-V, and the
# GPU part, changed with the length of the folder names. Drivers read only
# the lower half. glibc's MALLOC_PERTURB_ fills every allocation with one
# byte, which makes those bits the same in every build.
export MALLOC_PERTURB_=165
mkdir -p "$output/spv"
"$generator" --output-dir "$output/spv" --target-hpp "$output/ggml-vulkan-shaders.hpp"
count=0
for source in "$shaders"/*.comp; do
  name=$(basename "$source")
  "$generator" --glslc "$glslc" --source "$source" --output-dir "$output/spv" \
    --target-hpp "$output/ggml-vulkan-shaders.hpp" --target-cpp "$output/$name.cpp" >/dev/null
  count=$((count + 1))
done
# The SPIR-V files are inside the sources now; only the sources are kept
# (the generator's dependency files name this machine's paths).
rm -rf "$output/spv" "$output"/*.d
echo "Generated the Vulkan shaders of $count sources"
