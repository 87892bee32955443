// Redfish response bodies into every record the agent decodes: any bytes must give a record
// or an error, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bmc/redfish_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  karu::rfCollection c;
  (void)karu::decodeRedfish(body, c);
  karu::rfSystem s;
  (void)karu::decodeRedfish(body, s);
  karu::rfChassis ch;
  (void)karu::decodeRedfish(body, ch);
  karu::rfStorage st;
  (void)karu::decodeRedfish(body, st);
  karu::rfVolume v;
  (void)karu::decodeRedfish(body, v);
  karu::rfDrive d;
  (void)karu::decodeRedfish(body, d);
  karu::rfThermal t;
  (void)karu::decodeRedfish(body, t);
  karu::rfPower p;
  (void)karu::decodeRedfish(body, p);
  karu::rfServiceRoot r;
  (void)karu::decodeRedfish(body, r);
  return 0;
}
