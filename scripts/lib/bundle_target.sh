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

# is_bundle_archive_of TARGET NAME: whether NAME is one of the archives
# scripts/build-bundle.sh packs for TARGET (vorn-speech-VERSION-TARGET and
# its GPU part, -TARGET-vulkan, each .tar.gz or .zip), and not another
# target's.
is_bundle_archive_of() {
  case "$2" in
    vorn-speech-*-"$1".tar.gz | vorn-speech-*-"$1".zip | \
      vorn-speech-*-"$1"-vulkan.tar.gz | vorn-speech-*-"$1"-vulkan.zip) return 0 ;;
    *) return 1 ;;
  esac
}
