# Sourced by the scripts that build or check a target's bundle.

# bundle_build_folder TARGET: the build folder scripts/build-bundle.sh
# builds TARGET's bundle in: the machine's own target in build/ (as
# scripts/build.sh builds it), a cross build in build-TARGET/.
bundle_build_folder() {
  case "$1" in
    linux-x86_64) echo build ;;
    *) echo "build-$1" ;;
  esac
}
