#include "nas/nas_vendors.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "nas/snmp_read.h"
#include "nas/text_parse.h"

namespace karu {
namespace {

using Column = std::map<int64_t, std::string>;

std::optional<std::string> cell(const Column& col, int64_t row) {
  auto it = col.find(row);
  if (it == col.end()) return std::nullopt;
  return it->second;
}

std::string upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// Used space and its share; a free size above the total counts as nothing used.
NASVolume volume(std::string name, uint64_t total, uint64_t free) {
  NASVolume v;
  v.name = std::move(name);
  v.totalBytes = total;
  if (total > 0 && free <= total) {
    v.usedBytes = total - free;
    v.percent = static_cast<double>(v.usedBytes) / static_cast<double>(total) * 100;
  }
  return v;
}

}  // namespace

std::string synologyDiskStatus(const std::optional<std::string>& c) {
  if (!c) return "normal";
  auto code = nas::ParseInt64(*c);
  if (!code) return "normal";
  switch (*code) {
    case 2:
      return "initializing";
    case 3:
    case 4:
    case 5:
      return "critical";
    default:
      return "normal";
  }
}

std::string qnapDiskStatus(const std::optional<std::string>& c) {
  if (!c) return "normal";
  std::string s = upper(nas::TrimSpace(*c));
  if (s == "GOOD" || s == "OK") return "normal";
  if (s == "WARNING") return "warning";
  return "critical";
}

void applySynologyMemory(NASDevice& dev, double total, double avail, double buffers, double cached) {
  if (!(total > 0)) return;
  double used = total - avail - buffers - cached;
  if (used < 0) used = total - avail;
  dev.ramTotalMB = total * 0.0009765625;
  dev.ramUsedMB = used * 0.0009765625;
  dev.ramPercent = used / total * 100;
}

void collectSynology(snmp::Client& c, NASDevice& dev) {
  dev.model = snmpGetString(c, ".1.3.6.1.4.1.6574.1.5.1.0");
  dev.firmware = snmpGetString(c, ".1.3.6.1.4.1.6574.1.5.3.0");
  dev.temperature = snmpGetInt(c, ".1.3.6.1.4.1.6574.1.2.0");
  double user = snmpGetFloat(c, ".1.3.6.1.4.1.2021.11.9.0");
  double system = snmpGetFloat(c, ".1.3.6.1.4.1.2021.11.10.0");
  dev.cpuPercent = user + system;
  if (snmpGetInt(c, ".1.3.6.1.4.1.6574.1.5.4.0") == 1) {
    dev.updateAvailable = true;
    dev.newVersion = snmpGetString(c, ".1.3.6.1.4.1.6574.1.5.5.0");
  }
  double total = snmpGetFloat(c, ".1.3.6.1.4.1.2021.4.5.0");
  double avail = snmpGetFloat(c, ".1.3.6.1.4.1.2021.4.6.0");
  double buffers = snmpGetFloat(c, ".1.3.6.1.4.1.2021.4.14.0");
  double cached = snmpGetFloat(c, ".1.3.6.1.4.1.2021.4.15.0");
  applySynologyMemory(dev, total, avail, buffers, cached);

  Column names = snmpWalkColumn(c, ".1.3.6.1.4.1.6574.2.1.1.2");
  Column models = snmpWalkColumn(c, ".1.3.6.1.4.1.6574.2.1.1.3");
  Column statuses = snmpWalkColumn(c, ".1.3.6.1.4.1.6574.2.1.1.5");
  Column temps = snmpWalkColumn(c, ".1.3.6.1.4.1.6574.2.1.1.6");
  for (const auto& [row, name] : names) {
    NASDisk d;
    d.name = name;
    d.model = cell(models, row).value_or("");
    d.temperature = nas::ParseInt64(cell(temps, row).value_or("")).value_or(0);
    d.status = synologyDiskStatus(cell(statuses, row));
    dev.disks.push_back(std::move(d));
  }

  Column volNames = snmpWalkColumn(c, ".1.3.6.1.4.1.6574.3.1.1.2");
  Column totals = snmpWalkColumn(c, ".1.3.6.1.4.1.6574.3.1.1.5");
  Column frees = snmpWalkColumn(c, ".1.3.6.1.4.1.6574.3.1.1.4");
  for (const auto& [row, name] : volNames) {
    NASVolume v = volume(name, parseBytes(cell(totals, row).value_or("")), parseBytes(cell(frees, row).value_or("")));
    v.status = "normal";
    dev.volumes.push_back(std::move(v));
  }
}

void collectQNAP(snmp::Client& c, NASDevice& dev) {
  dev.model = snmpGetString(c, ".1.3.6.1.4.1.24681.1.2.12.0");
  dev.firmware = snmpGetString(c, ".1.3.6.1.4.1.24681.1.2.18.0");
  dev.temperature = snmpGetInt(c, ".1.3.6.1.4.1.24681.1.2.6.0");
  dev.cpuPercent = snmpGetFloat(c, ".1.3.6.1.4.1.24681.1.2.1.0");
  double total = parseMB(snmpGetString(c, ".1.3.6.1.4.1.24681.1.2.2.0"));
  double free = parseMB(snmpGetString(c, ".1.3.6.1.4.1.24681.1.2.3.0"));
  if (total > 0) {
    dev.ramTotalMB = total;
    dev.ramUsedMB = total - free;
    dev.ramPercent = (total - free) / total * 100;
  }

  // NAS-MIB diskTable (hdDescr, hdTemperature, hdSmartInfo, hdModel): rows at .11.1.<col>.<row>.
  Column names = snmpWalkColumn(c, ".1.3.6.1.4.1.24681.1.2.11.1.2");
  Column temps = snmpWalkColumn(c, ".1.3.6.1.4.1.24681.1.2.11.1.3");
  Column smart = snmpWalkColumn(c, ".1.3.6.1.4.1.24681.1.2.11.1.7");
  Column models = snmpWalkColumn(c, ".1.3.6.1.4.1.24681.1.2.11.1.5");
  for (const auto& [row, name] : names) {
    NASDisk d;
    d.name = name;
    d.model = cell(models, row).value_or("");
    std::string temp = cell(temps, row).value_or("");
    auto words = nas::SplitWords(temp);
    d.temperature = words.empty() ? 0 : nas::ParseInt64(words[0]).value_or(0);
    d.status = qnapDiskStatus(cell(smart, row));
    dev.disks.push_back(std::move(d));
  }

  // NAS-MIB systemVolumeTable (descr, total, free, status): rows at .17.1.<col>.<row>.
  Column volNames = snmpWalkColumn(c, ".1.3.6.1.4.1.24681.1.2.17.1.2");
  Column totals = snmpWalkColumn(c, ".1.3.6.1.4.1.24681.1.2.17.1.4");
  Column frees = snmpWalkColumn(c, ".1.3.6.1.4.1.24681.1.2.17.1.5");
  Column statuses = snmpWalkColumn(c, ".1.3.6.1.4.1.24681.1.2.17.1.6");
  for (const auto& [row, name] : volNames) {
    NASVolume v =
        volume(name, parseSizeString(cell(totals, row).value_or("")), parseSizeString(cell(frees, row).value_or("")));
    v.status = cell(statuses, row).value_or("");
    dev.volumes.push_back(std::move(v));
  }
}

uint64_t parseBytes(const std::string& s) {
  std::string_view t = nas::TrimSpace(s);
  if (auto u = nas::ParseUint64(t)) return *u;
  if (auto f = nas::ParseDouble(t)) return nas::TruncToUint64(*f);
  return 0;
}

double parseMB(const std::string& s) {
  auto words = nas::SplitWords(s);
  if (words.empty()) return 0;
  auto n = nas::ParseDouble(words[0]);
  if (!n) return 0;
  if (words.size() < 2) return *n;
  std::string unit = upper(words[1]);
  if (unit == "GB") return *n * 1024;
  if (unit == "KB") return *n * 0.0009765625;
  if (unit == "TB") return *n * 1048576;
  return *n;
}

uint64_t parseSizeString(const std::string& s) {
  auto words = nas::SplitWords(s);
  if (words.empty()) return 0;
  auto n = nas::ParseDouble(words[0]);
  if (!n) return 0;
  double v = *n;
  if (words.size() >= 2) {
    std::string unit = upper(words[1]);
    if (unit == "KB")
      v *= 1024.0;
    else if (unit == "MB")
      v *= 1048576.0;
    else if (unit == "GB")
      v *= 1073741824.0;
    else if (unit == "TB")
      v *= 1099511627776.0;
    else if (unit == "PB")
      v *= 1125899906842624.0;
  }
  return nas::TruncToUint64(v);
}

}  // namespace karu
