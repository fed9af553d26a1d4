/* Declarations of Windows 10's SDK that MinGW-w64 before version 11 (Debian
 * 12 ships 10) lacks, and that ggml uses to ask Windows not to slow its
 * worker threads down. cmake/whisper.cmake puts this file ahead of every
 * source of the Windows build of whisper.cpp (-include), so that the pinned
 * source compiles unchanged. The values are the SDK's. Newer headers
 * declare these themselves, and this file then declares nothing. */
#ifndef VORN_MINGW_W64_10_DECLARATIONS_H_
#define VORN_MINGW_W64_10_DECLARATIONS_H_

#include <_mingw_mac.h>

#if __MINGW64_VERSION_MAJOR < 11
#define THREAD_POWER_THROTTLING_CURRENT_VERSION 1
#define THREAD_POWER_THROTTLING_EXECUTION_SPEED 0x1
typedef struct _THREAD_POWER_THROTTLING_STATE {
  unsigned long Version;
  unsigned long ControlMask;
  unsigned long StateMask;
} THREAD_POWER_THROTTLING_STATE;
#endif

#endif /* VORN_MINGW_W64_10_DECLARATIONS_H_ */
