// The read functions every NAS collector uses. None reports an error: a failed read gives
// "" or 0, a failed walk keeps the rows read before the failure (and is logged).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "nas/snmp_client.h"

namespace karu {

// The first binding's value as text: Integer signed, the other numeric types unsigned, the
// octets of an OctetString unchanged, "<nil>" for Null and the exceptions; "" on failure.
std::string snmpGetString(snmp::Client& client, const std::string& oid);

// A numeric value as signed 64-bit; an OctetString by its first word (integer, else a float
// truncated toward zero: "38 C/100 F" gives 38, "12.9" gives 12); else 0.
int64_t snmpGetInt(snmp::Client& client, const std::string& oid);

// As snmpGetInt, with the first word of an OctetString read as a float ("5.7 %" gives 5.7).
double snmpGetFloat(snmp::Client& client, const std::string& oid);

// The column below oid: row index (last arc) to the value as text. Logs
// "snmp walk <oid> error: <error>" when the walk fails and returns the rows read so far.
std::map<int64_t, std::string> snmpWalkColumn(snmp::Client& client, const std::string& oid);

}  // namespace karu
