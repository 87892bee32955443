#include "agent/config.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>

#include <yaml-cpp/yaml.h>

#include "base/file_util.h"

namespace karu {
namespace {

// A value of the wrong kind. Carries the reader's wording: "line 3: cannot unmarshal !!str
// `abc` into int".
struct TypeError {
  std::string text;
};

bool isPlain(const YAML::Node& n) { return n.Tag() == "?"; }

std::optional<int64_t> parseInt(const std::string& s) {
  std::string t;
  for (char c : s) {
    if (c != '_') t += c;
  }
  if (t.empty()) return std::nullopt;
  bool neg = false;
  size_t p = 0;
  if (t[0] == '+' || t[0] == '-') neg = t[0] == '-', p = 1;
  int base = 10;
  if (t.compare(p, 2, "0x") == 0) base = 16, p += 2;
  else if (t.compare(p, 2, "0o") == 0) base = 8, p += 2;
  else if (t.compare(p, 2, "0b") == 0) base = 2, p += 2;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(t.data() + p, t.data() + t.size(), v, base);
  if (ec != std::errc() || end != t.data() + t.size() || p == t.size()) return std::nullopt;
  return neg ? -v : v;
}

std::optional<bool> parseBool(const std::string& s) {
  for (const char* y : {"true", "True", "TRUE", "yes", "Yes", "YES", "on", "On", "ON"}) {
    if (s == y) return true;
  }
  for (const char* n : {"false", "False", "FALSE", "no", "No", "NO", "off", "Off", "OFF"}) {
    if (s == n) return false;
  }
  return std::nullopt;
}

bool isNull(const YAML::Node& n) {
  if (n.IsNull()) return true;
  if (!n.IsScalar() || !isPlain(n)) return false;
  const std::string& s = n.Scalar();
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

// The YAML tag a plain scalar resolves to, for messages.
std::string resolvedTag(const YAML::Node& n) {
  if (n.IsMap()) return "!!map";
  if (n.IsSequence()) return "!!seq";
  if (!isPlain(n)) return "!!str";
  const std::string& s = n.Scalar();
  if (parseInt(s)) return "!!int";
  if (parseBool(s) && (s == "true" || s == "false" || s == "True" || s == "False" || s == "TRUE" || s == "FALSE")) return "!!bool";
  char* end = nullptr;
  errno = 0;
  std::strtod(s.c_str(), &end);
  if (!s.empty() && end == s.c_str() + s.size()) return "!!float";
  return "!!str";
}

[[noreturn]] void mismatch(const YAML::Node& n, const std::string& into) {
  std::string what = resolvedTag(n);
  if (n.IsScalar()) what += " `" + n.Scalar() + "`";
  throw TypeError{"yaml: line " + std::to_string(n.Mark().line + 1) + ": cannot unmarshal " + what + " into " + into};
}

void read(const YAML::Node& n, std::string& out) {
  if (!n.IsScalar()) mismatch(n, "string");
  out = n.Scalar();
}

void read(const YAML::Node& n, bool& out) {
  auto b = n.IsScalar() && isPlain(n) ? parseBool(n.Scalar()) : std::nullopt;
  if (!b) mismatch(n, "bool");
  out = *b;
}

void read(const YAML::Node& n, int64_t& out) {
  auto v = n.IsScalar() && isPlain(n) ? parseInt(n.Scalar()) : std::nullopt;
  if (!v) mismatch(n, "int");
  out = *v;
}

void read(const YAML::Node& n, uint16_t& out) {
  auto v = n.IsScalar() && isPlain(n) ? parseInt(n.Scalar()) : std::nullopt;
  if (!v || *v < 0 || *v > std::numeric_limits<uint16_t>::max()) mismatch(n, "uint16");
  out = static_cast<uint16_t>(*v);
}

void read(const YAML::Node& n, SNMPTarget& t);
void read(const YAML::Node& n, RedfishTarget& t);
void read(const YAML::Node& n, ServiceConfig& s);
template <class T>
void read(const YAML::Node& n, std::vector<T>& out);
void read(const YAML::Node& n, SNMPConfig& c);
void read(const YAML::Node& n, RedfishAutoConfig& c);
void read(const YAML::Node& n, RMMConfig& c);
void read(const YAML::Node& n, Modules& m);

// Reads map[key] into out when present and not null; absent and empty keys keep the default.
template <class T>
void field(const YAML::Node& map, const char* key, T& out) {
  YAML::Node n = map[key];
  if (!n.IsDefined() || isNull(n)) return;
  read(n, out);
}

void requireMap(const YAML::Node& n, const std::string& into) {
  if (!n.IsMap()) mismatch(n, into);
}

void read(const YAML::Node& n, SNMPTarget& t) {
  requireMap(n, "SNMPTarget");
  field(n, "host", t.host);
  field(n, "community", t.community);
  field(n, "type", t.type);
  field(n, "name", t.name);
  field(n, "port", t.port);
}

void read(const YAML::Node& n, RedfishTarget& t) {
  requireMap(n, "RedfishTarget");
  field(n, "host", t.host);
  field(n, "type", t.type);
  field(n, "user", t.user);
  field(n, "pass", t.pass);
  field(n, "name", t.name);
}

void read(const YAML::Node& n, ServiceConfig& s) {
  requireMap(n, "ServiceConfig");
  field(n, "name", s.name);
  field(n, "service", s.service);
}

template <class T>
const char* listName();
template <>
const char* listName<SNMPTarget>() { return "[]SNMPTarget"; }
template <>
const char* listName<RedfishTarget>() { return "[]RedfishTarget"; }
template <>
const char* listName<ServiceConfig>() { return "[]ServiceConfig"; }

template <class T>
void read(const YAML::Node& n, std::vector<T>& out) {
  if (!n.IsSequence()) mismatch(n, listName<T>());
  out.clear();
  for (const auto& e : n) {
    T item;
    if (!isNull(e)) read(e, item);
    out.push_back(std::move(item));
  }
}

void read(const YAML::Node& n, SNMPConfig& c) {
  requireMap(n, "SNMPConfig");
  field(n, "community", c.community);
  field(n, "targets", c.targets);
}

void read(const YAML::Node& n, RedfishAutoConfig& c) {
  requireMap(n, "RedfishAutoConfig");
  field(n, "user", c.user);
  field(n, "pass", c.pass);
}

void read(const YAML::Node& n, RMMConfig& c) {
  requireMap(n, "RMMConfig");
  field(n, "enabled", c.enabled);
  field(n, "hub_url", c.hubUrl);
  field(n, "shell", c.shell);
}

void read(const YAML::Node& n, Modules& m) {
  requireMap(n, "Modules");
  field(n, "hyperv", m.hyperv);
  field(n, "veeam", m.veeam);
  field(n, "snmp", m.snmp);
  field(n, "redfish", m.redfish);
  field(n, "redfish_auto", m.redfishAuto);
  field(n, "printserver", m.printserver);
  field(n, "auto_detect_services", m.autoDetectServices);
  field(n, "services", m.services);
  field(n, "rmm", m.rmm);
}

void read(const YAML::Node& n, Config& c) {
  requireMap(n, "Config");
  field(n, "server_url", c.serverUrl);
  field(n, "token", c.token);
  field(n, "host_name", c.hostName);
  field(n, "interval_seconds", c.intervalSeconds);
  field(n, "host_type", c.hostType);
  field(n, "modules", c.modules);
}

}  // namespace

Result<Config> loadConfig(const std::filesystem::path& path) {
  auto text = ReadFile(path);
  if (!text) return FailWrap("read " + path.string(), text.error());

  Config cfg;
  try {
    YAML::Node root = YAML::Load(*text);
    if (root.IsDefined() && !isNull(root)) read(root, cfg);
  } catch (const TypeError& e) {
    return Fail("parse yaml: " + e.text);
  } catch (const YAML::Exception& e) {
    return Fail("parse yaml: yaml: line " + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
  if (cfg.serverUrl.empty() || cfg.token.empty()) {
    return Fail("server_url und token in " + path.string() + " erforderlich");
  }
  if (cfg.intervalSeconds <= 0) cfg.intervalSeconds = 60;
  return cfg;
}

bool RedfishAutoEnabled(const Config& cfg) {
  return !cfg.modules.redfishAuto.user.empty() && cfg.hostType != "vm";
}

}  // namespace karu
