#include "base/guard.h"

namespace karu {

bool RunGuarded(const std::function<void()>& fn,
                const std::function<void(const std::string& what, const std::string& stack)>& report) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    report(e.what(), StackTrace());
  } catch (...) {
    report("unknown exception", StackTrace());
  }
  return false;
}

}  // namespace karu
