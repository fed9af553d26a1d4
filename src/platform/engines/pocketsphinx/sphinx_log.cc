/*
 * Clears the engine's log file once; concurrent first callers wait until that is done.
 */
#include "platform/engines/pocketsphinx/sphinx_log.h"

#include <mutex>

#include <err.h>

namespace vorn {

void silenceSphinxLog() {
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

}  // namespace vorn
