#include <execinfo.h>

#include <cstdlib>

#include "base/guard.h"

namespace karu {

std::string StackTrace() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 1; i < n; ++i) {  // frame 0 is this function
    out += names ? names[i] : "?";
    out += '\n';
  }
  std::free(names);
  return out;
}

}  // namespace karu
