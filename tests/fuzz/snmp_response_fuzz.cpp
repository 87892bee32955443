// The SNMP response decoder on arbitrary datagrams: an error or a value, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nas/snmp_ber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = karu::snmp::DecodeResponse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (r) {
    for (const auto& vb : r->varBinds) {
      (void)karu::snmp::DefaultText(vb);
      (void)karu::snmp::SignedValue(vb);
      (void)karu::snmp::ParseOid(vb.oid);
    }
  }
  return 0;
}
