#include "platform/engines/setup/core_budget.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "text/utf8.h"

namespace vorn {

int coresForRun(const char* value, int usable) {
  usable = std::max(1, usable);
  if (value == nullptr || *value == '\0') return usable;
  const std::string_view text(value);
  // Digits only: a sign, a space or a fraction is a mistake worth telling,
  // not something to guess at.
  long long cores = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      cores = -1;
      break;
    }
    // Past the usable count the exact number no longer matters, and
    // stopping there keeps a long run of digits from overflowing.
    if (cores <= usable) cores = cores * 10 + (c - '0');
  }
  if (cores < 1) {
    throw Error(std::string(kCoresVariable) + " must be a whole number of cores, 1 or more (it is \"" +
                printableInLine(std::string(text)) + "\")");
  }
  return static_cast<int>(std::min<long long>(cores, usable));
}

}  // namespace vorn
