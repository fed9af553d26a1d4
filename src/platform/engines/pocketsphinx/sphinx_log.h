#ifndef VORN_PLATFORM_ENGINES_POCKETSPHINX_SPHINX_LOG_H_
#define VORN_PLATFORM_ENGINES_POCKETSPHINX_SPHINX_LOG_H_

namespace vorn {

// pocketsphinx and its support library log through one process-wide stream;
// the tool prints nothing but its own lines. Switches that stream off, once
// per process; call it before any call into either library. Thread-safe.
void silenceSphinxLog();

}  // namespace vorn

#endif  // VORN_PLATFORM_ENGINES_POCKETSPHINX_SPHINX_LOG_H_
