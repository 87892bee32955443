#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = karu::DecodeBase64(std::string_view(reinterpret_cast<const char*>(data), size));
  if (r) {
    // Decoding never yields more than three bytes per four symbols.
    if (r->size() > size / 4 * 3) __builtin_trap();
  }
  return 0;
}
