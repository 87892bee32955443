#include "nas/snmp_read.h"

#include "base/log.h"
#include "nas/text_parse.h"

namespace karu {
namespace {

std::optional<snmp::VarBind> getOne(snmp::Client& client, const std::string& oid) {
  auto got = client.Get({oid});
  if (!got || got->empty()) return std::nullopt;
  return std::move(got->front());
}

}  // namespace

std::string snmpGetString(snmp::Client& client, const std::string& oid) {
  auto vb = getOne(client, oid);
  return vb ? snmp::DefaultText(*vb) : "";
}

int64_t snmpGetInt(snmp::Client& client, const std::string& oid) {
  auto vb = getOne(client, oid);
  if (!vb) return 0;
  if (snmp::IsNumeric(vb->type)) return snmp::SignedValue(*vb);
  if (vb->type != snmp::kOctetString) return 0;
  auto words = nas::SplitWords(vb->bytes);
  if (words.empty()) return 0;
  if (auto i = nas::ParseInt64(words[0])) return *i;
  if (auto f = nas::ParseDouble(words[0])) return nas::TruncToInt64(*f);
  return 0;
}

double snmpGetFloat(snmp::Client& client, const std::string& oid) {
  auto vb = getOne(client, oid);
  if (!vb) return 0;
  if (snmp::IsNumeric(vb->type)) return static_cast<double>(snmp::SignedValue(*vb));
  if (vb->type != snmp::kOctetString) return 0;
  auto words = nas::SplitWords(vb->bytes);
  if (words.empty()) return 0;
  return nas::ParseDouble(words[0]).value_or(0);
}

std::map<int64_t, std::string> snmpWalkColumn(snmp::Client& client, const std::string& oid) {
  std::map<int64_t, std::string> rows;
  auto st = client.BulkWalk(oid, [&](const snmp::VarBind& vb) {
    auto dot = vb.oid.rfind('.');
    auto index = nas::ParseInt64(std::string_view(vb.oid).substr(dot == std::string::npos ? 0 : dot + 1));
    if (!index) return;
    rows[*index] = snmp::IsNumeric(vb.type) ? std::to_string(snmp::SignedValue(vb)) : snmp::DefaultText(vb);
  });
  if (!st) log::Printf("snmp walk {} error: {}", oid, st.error());
  return rows;
}

}  // namespace karu
