// The JSON reader on collector output: any bytes give a value or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_reader.h"
#include "report/inventory.h"
#include "report/updates.h"

namespace {

struct Nested {
  std::vector<karu::PrinterStatus> printers;
  std::vector<karu::ServiceStatus> services;
  int32_t small = 0;
  static constexpr auto jsonFields() {
    return std::tuple{karu::JsonField("printers", &Nested::printers), karu::JsonField("services", &Nested::services),
                      karu::JsonField("small", &Nested::small)};
  }
};

template <class T>
void readAndWrite(std::string_view text) {
  if (auto v = karu::ReadJson<T>(text)) (void)karu::EncodeJson(*v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  readAndWrite<std::vector<karu::VM>>(text);
  readAndWrite<std::vector<karu::VeeamJob>>(text);
  readAndWrite<std::vector<karu::UpdateDetail>>(text);
  readAndWrite<karu::UpdateStatus>(text);
  readAndWrite<Nested>(text);
  return 0;
}
