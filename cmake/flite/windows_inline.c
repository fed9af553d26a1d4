/* flite's cst_file.h defines, for Windows, c99_snprintf and c99_vsnprintf
 * as C99 inline functions, which give no symbol of their own: a call the
 * compiler does not inline needs one translation unit to declare them
 * extern, which flite's own Windows build (MSVC) does not need. This is
 * that unit. */
#include <stdarg.h>
#include <stddef.h>

#include "cst_file.h"

extern int c99_vsnprintf(char* str, size_t size, const char* format, va_list ap);
extern int c99_snprintf(char* str, size_t size, const char* format, ...);
