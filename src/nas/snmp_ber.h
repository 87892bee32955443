// SNMP v2c messages in BER: the requests the client sends and the responses it reads.
// The decoder takes bytes from the network and never trusts them: any malformed or truncated
// input is an Error, never a crash or an over-read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace karu::snmp {

// Value type tags.
enum Tag : uint8_t {
  kInteger = 0x02,
  kOctetString = 0x04,
  kNull = 0x05,
  kObjectIdentifier = 0x06,
  kIpAddress = 0x40,
  kCounter32 = 0x41,
  kGauge32 = 0x42,
  kTimeTicks = 0x43,
  kCounter64 = 0x46,
  kUinteger32 = 0x47,
  kNoSuchObject = 0x80,
  kNoSuchInstance = 0x81,
  kEndOfMibView = 0x82,
};

enum PduType : uint8_t {
  kGetRequest = 0xA0,
  kGetNextRequest = 0xA1,
  kResponse = 0xA2,
  kGetBulkRequest = 0xA5,
};

// One variable binding. Which value member is meaningful depends on type: Integer in
// intValue; Counter32, Gauge32, TimeTicks, Counter64 and Uinteger32 in uintValue;
// OctetString and IpAddress (4 octets) in bytes; ObjectIdentifier in bytes as dotted text.
struct VarBind {
  std::string oid;  // dotted, with a leading dot
  uint8_t type = kNull;
  int64_t intValue = 0;
  uint64_t uintValue = 0;
  std::string bytes;
};

// True for the six numeric types.
bool IsNumeric(uint8_t type);

// The binding's value as a signed 64-bit integer (numeric types only; 0 otherwise). Counters
// above the signed range wrap, as a two's-complement cast does.
int64_t SignedValue(const VarBind& vb);

// The default text form: signed decimal for Integer, unsigned decimal for the other numeric
// types, the octets unchanged for OctetString, dotted quad for IpAddress, dotted OID, and
// "<nil>" for Null and the three exceptions.
std::string DefaultText(const VarBind& vb);

struct Request {
  uint8_t pduType = kGetRequest;
  std::string community;
  int32_t requestId = 0;
  int32_t nonRepeaters = 0;    // GetBulk; error-status (0) for the others
  int32_t maxRepetitions = 0;  // GetBulk; error-index (0) for the others
  std::vector<std::string> oids;
};

struct Response {
  int64_t version = 0;
  std::string community;
  uint8_t pduType = 0;
  int32_t requestId = 0;
  int64_t errorStatus = 0;
  int64_t errorIndex = 0;
  std::vector<VarBind> varBinds;
};

// Arcs of a dotted OID (".1.3.6" or "1.3.6"). Needs at least two arcs, the first 0..2.
Result<std::vector<uint32_t>> ParseOid(std::string_view dotted);
std::string FormatOid(const std::vector<uint32_t>& arcs);

// The message bytes of a v2c request; fails only on an OID that does not parse.
Result<std::string> EncodeRequest(const Request& req);

// Decodes one v2c message holding a PDU of the response layout (any PDU tag is accepted
// and reported in pduType; the caller checks it).
Result<Response> DecodeResponse(std::string_view data);

}  // namespace karu::snmp
