#include <cstddef>
#include <cstdint>
#include <span>

#include "hub/frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  auto f = karu::DecodeFrame(in, 65536);
  if (f) {
    // Encoding the decoded frame gives back exactly the bytes it was read from.
    auto again = karu::EncodeFrame(*f);
    if (f->Payload.size() > 65536 || again.size() > size) __builtin_trap();
    if (!std::equal(again.begin(), again.end(), in.begin())) __builtin_trap();
  }
  return 0;
}
