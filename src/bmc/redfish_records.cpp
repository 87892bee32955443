#include "bmc/redfish_records.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace karu {
namespace {

using json = nlohmann::json;

constexpr int kMaxDepth = 64;

// Bracket depth outside strings; keeps a hostile body from building a deep tree.
bool tooDeep(std::string_view body) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

const char* typeName(const json& v) {
  return v.type_name();
}

// Reads properties of one object; the first type error sticks and later reads do nothing.
class Reader {
 public:
  explicit Reader(std::optional<Error>& err) : err_(err) {}

  bool ok() const { return !err_; }

  // The property, or nullptr when missing or null (or after an error).
  const json* find(const json& obj, std::string_view key) {
    if (err_) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
  }

  void fail(std::string_view key, std::string_view want, const json& got) {
    if (!err_) err_ = Error(fmt::format("decode {}: want {}, got {}", key, want, typeName(got)));
  }

  void str(const json& obj, std::string_view key, std::string& out) {
    if (const json* v = find(obj, key)) {
      if (v->is_string()) {
        out = v->get_ref<const std::string&>();
      } else {
        fail(key, "string", *v);
      }
    }
  }

  void boolean(const json& obj, std::string_view key, bool& out) {
    if (const json* v = find(obj, key)) {
      if (v->is_boolean()) {
        out = v->get<bool>();
      } else {
        fail(key, "boolean", *v);
      }
    }
  }

  void number(const json& obj, std::string_view key, double& out) {
    std::optional<double> o;
    optNumber(obj, key, o);
    if (o) out = *o;
  }

  void optNumber(const json& obj, std::string_view key, std::optional<double>& out) {
    if (const json* v = find(obj, key)) {
      if (v->is_number()) {
        out = v->get<double>();
      } else {
        fail(key, "number", *v);
      }
    }
  }

  void unsignedInt(const json& obj, std::string_view key, uint64_t& out) {
    if (const json* v = find(obj, key)) {
      if (v->is_number_unsigned()) {
        out = v->get<uint64_t>();
      } else {
        fail(key, "unsigned integer", *v);
      }
    }
  }

  void signedInt(const json& obj, std::string_view key, int64_t& out) {
    if (const json* v = find(obj, key)) {
      if (v->is_number_integer() &&
          (!v->is_number_unsigned() || v->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))) {
        out = v->get<int64_t>();
      } else {
        fail(key, "integer", *v);
      }
    }
  }

  // The nested object, or nullptr when missing or null; another type is an error.
  const json* object(const json& obj, std::string_view key) {
    const json* v = find(obj, key);
    if (v && !v->is_object()) {
      fail(key, "object", *v);
      return nullptr;
    }
    return v;
  }

  // Calls each(element) for every element of the array property.
  template <class F>
  void array(const json& obj, std::string_view key, F each) {
    const json* v = find(obj, key);
    if (!v) return;
    if (!v->is_array()) return fail(key, "array", *v);
    for (const json& e : *v) {
      if (err_) return;
      each(e);
    }
  }

  // Elements of object arrays must be objects (or null, which reads as an empty one).
  template <class T, class F>
  void objects(const json& obj, std::string_view key, std::vector<T>& out, F read) {
    array(obj, key, [&](const json& e) {
      T item{};
      if (e.is_object()) {
        read(e, item);
      } else if (!e.is_null()) {
        return fail(key, "object", e);
      }
      out.push_back(std::move(item));
    });
  }

  void ref(const json& obj, std::string_view key, rfRef& out) {
    if (const json* v = object(obj, key)) str(*v, "@odata.id", out.odataId);
  }

  void status(const json& obj, std::string_view key, rfStatus& out) {
    if (const json* v = object(obj, key)) {
      str(*v, "Health", out.health);
      str(*v, "HealthRollup", out.healthRollup);
      str(*v, "State", out.state);
    }
  }

  void refs(const json& obj, std::string_view key, std::vector<rfRef>& out) {
    objects(obj, key, out, [&](const json& e, rfRef& r) { str(e, "@odata.id", r.odataId); });
  }

 private:
  std::optional<Error>& err_;
};

template <class T, class F>
Status decodeWith(std::string_view body, T& out, F read) {
  if (tooDeep(body)) return Fail("decode: JSON nested too deeply");
  json doc = json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded()) return Fail("decode: invalid JSON");
  if (doc.is_null()) return {};
  if (!doc.is_object()) return Fail(fmt::format("decode: want object, got {}", typeName(doc)));
  std::optional<Error> err;
  Reader r(err);
  T result = out;
  read(r, doc, result);
  if (err) return Fail(std::move(*err));
  out = std::move(result);
  return {};
}

}  // namespace

Status decodeRedfish(std::string_view body, rfCollection& out) {
  return decodeWith(body, out, [](Reader& r, const json& o, rfCollection& c) { r.refs(o, "Members", c.members); });
}

Status decodeRedfish(std::string_view body, rfSystem& out) {
  return decodeWith(body, out, [](Reader& r, const json& o, rfSystem& s) {
    r.str(o, "Model", s.model);
    r.str(o, "SKU", s.sku);
    r.str(o, "SerialNumber", s.serialNumber);
    r.str(o, "Manufacturer", s.manufacturer);
    r.str(o, "BiosVersion", s.biosVersion);
    r.str(o, "PowerState", s.powerState);
    r.status(o, "Status", s.status);
    if (const json* p = r.object(o, "ProcessorSummary")) {
      r.str(*p, "Model", s.processorSummary.model);
      r.signedInt(*p, "Count", s.processorSummary.count);
      r.status(*p, "Status", s.processorSummary.status);
    }
    if (const json* m = r.object(o, "MemorySummary")) {
      r.number(*m, "TotalSystemMemoryGiB", s.memorySummary.totalSystemMemoryGiB);
      r.status(*m, "Status", s.memorySummary.status);
    }
    r.ref(o, "Storage", s.storage);
  });
}

Status decodeRedfish(std::string_view body, rfChassis& out) {
  return decodeWith(body, out, [](Reader& r, const json& o, rfChassis& c) {
    r.ref(o, "Thermal", c.thermal);
    r.ref(o, "Power", c.power);
  });
}

Status decodeRedfish(std::string_view body, rfStorage& out) {
  return decodeWith(body, out, [](Reader& r, const json& o, rfStorage& s) {
    r.str(o, "Id", s.id);
    r.str(o, "Name", s.name);
    r.status(o, "Status", s.status);
    r.objects(o, "StorageControllers", s.storageControllers,
              [&](const json& e, rfStorageController& c) { r.status(e, "Status", c.status); });
    r.refs(o, "Drives", s.drives);
    r.ref(o, "Volumes", s.volumes);
  });
}

Status decodeRedfish(std::string_view body, rfVolume& out) {
  return decodeWith(body, out, [](Reader& r, const json& o, rfVolume& v) {
    r.str(o, "Name", v.name);
    r.str(o, "RAIDType", v.raidType);
    r.unsignedInt(o, "CapacityBytes", v.capacityBytes);
    r.status(o, "Status", v.status);
  });
}

Status decodeRedfish(std::string_view body, rfDrive& out) {
  return decodeWith(body, out, [](Reader& r, const json& o, rfDrive& d) {
    r.str(o, "Name", d.name);
    r.str(o, "Model", d.model);
    r.str(o, "MediaType", d.mediaType);
    r.unsignedInt(o, "CapacityBytes", d.capacityBytes);
    r.boolean(o, "FailurePredicted", d.failurePredicted);
    r.optNumber(o, "PredictedMediaLifeLeftPercent", d.predictedMediaLifeLeftPercent);
    r.status(o, "Status", d.status);
  });
}

Status decodeRedfish(std::string_view body, rfThermal& out) {
  return decodeWith(body, out, [](Reader& r, const json& o, rfThermal& t) {
    r.objects(o, "Temperatures", t.temperatures, [&](const json& e, rfTemperature& s) {
      r.str(e, "Name", s.name);
      r.optNumber(e, "ReadingCelsius", s.readingCelsius);
      r.status(e, "Status", s.status);
    });
    r.objects(o, "Fans", t.fans, [&](const json& e, rfFan& f) {
      r.str(e, "Name", f.name);
      r.optNumber(e, "Reading", f.reading);
      r.status(e, "Status", f.status);
    });
  });
}

Status decodeRedfish(std::string_view body, rfPower& out) {
  return decodeWith(body, out, [](Reader& r, const json& o, rfPower& p) {
    r.objects(o, "PowerSupplies", p.powerSupplies, [&](const json& e, rfPowerSupply& s) {
      r.str(e, "Name", s.name);
      r.status(e, "Status", s.status);
      r.optNumber(e, "LineInputVoltage", s.lineInputVoltage);
      r.optNumber(e, "PowerInputWatts", s.powerInputWatts);
      r.optNumber(e, "PowerOutputWatts", s.powerOutputWatts);
    });
  });
}

Status decodeRedfish(std::string_view body, rfServiceRoot& out) {
  return decodeWith(body, out, [](Reader& r, const json& o, rfServiceRoot& s) {
    std::string v;
    if (r.find(o, "RedfishVersion")) {
      r.str(o, "RedfishVersion", v);
      if (r.ok()) s.redfishVersion = v;
    }
  });
}

}  // namespace karu
