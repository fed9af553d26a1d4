/*
 * Walks the arguments once, left to right, keeping its cursor in the caller's state, where it ends
 * at or past argc.
 */
#include "command_line.h"

#include <string_view>

namespace vorn {

void scanOptions(int argc, const char* const argv[], CommandLine& state) {
  state.inputPath.reset();
  state.localeId = "en-US";
  state.showHelp = false;
  state.showProgress = false;
  state.vocabularyPath.reset();
  state.i = 1;

  while (state.i < argc) {
    const std::string_view argument = argv[state.i];
    if (argument == "--input" || argument == "-i") {
      ++state.i;
      // Without this bound, an option in last place would read argv[argc].
      if (state.i < argc) state.inputPath = argv[state.i];
    } else if (argument == "--locale" || argument == "-l") {
      ++state.i;
      if (state.i < argc) state.localeId = argv[state.i];
    } else if (argument == "--help" || argument == "-h") {
      state.showHelp = true;
    } else if (argument == "--progress") {
      state.showProgress = true;
    } else if (argument == "--vocabulary") {
      ++state.i;
      if (state.i < argc) state.vocabularyPath = argv[state.i];
    }
    // Moves past the option or the value just taken; with argc 2 and a lone `-i`, the cursor goes
    // 1, 2, 3.
    ++state.i;
  }
}

}  // namespace vorn
