// The JSON writer for every body the agent sends: compact, keys in declared order, fields left
// out when empty where a record says so, <, > and & escaped as \u003c \u003e \u0026, floats in
// the shortest form that reads back exactly (plain notation for 1e-6 <= |x| < 1e21).
//
// A record declares its fields once:
//   struct Metric {
//     std::string metric; double value = 0; std::map<std::string, std::string> labels;
//     static constexpr auto jsonFields() {
//       return std::tuple{JsonField("metric", &Metric::metric), JsonField("value", &Metric::value),
//                         JsonField("labels", &Metric::labels, Presence::OmitEmpty)};
//     }
//   };
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/error.h"

namespace karu {

enum class Presence {
  Always,       // always written
  OmitEmpty,    // left out when "", 0, false, an empty list or map, or no object
  NullIfEmpty,  // a list written as null when empty
};

template <class C, class T>
struct JsonFieldDef {
  std::string_view key;
  T C::*member;
  Presence presence;
};

template <class C, class T>
constexpr JsonFieldDef<C, T> JsonField(std::string_view key, T C::*member,
                                       Presence presence = Presence::Always) {
  return {key, member, presence};
}

class JsonWriter {
 public:
  void Null();
  void Bool(bool v);
  void Int(int64_t v);
  void Uint(uint64_t v);
  // A NaN or infinity marks the document as failed.
  void Double(double v);
  void String(std::string_view s);
  void BeginObject();
  void Key(std::string_view key);
  void EndObject();
  void BeginArray();
  void EndArray();

  // The document, or the first encoding error.
  Result<std::string> Finish() &&;

 private:
  void separate();

  std::string out_;
  std::vector<bool> first_;  // one per open container: no element written yet
  bool afterKey_ = false;
  std::optional<Error> error_;
};

template <class T>
concept JsonRecord = requires { T::jsonFields(); };

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class V, class Cmp, class A>
struct IsStringMap<std::map<std::string, V, Cmp, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
void WriteJson(JsonWriter& w, const T& v);

template <class T>
bool IsEmptyJson(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return !v;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == 0;
  } else if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value || IsStringMap<T>::value) {
    return v.empty();
  } else if constexpr (IsOptional<T>::value) {
    return !v.has_value();
  } else {
    return false;  // a record is never empty
  }
}

template <class T>
void WriteJson(JsonWriter& w, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    w.Double(static_cast<double>(v));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.Int(v);
  } else if constexpr (std::is_integral_v<T>) {
    w.Uint(v);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    w.String(v);
  } else if constexpr (IsVector<T>::value) {
    w.BeginArray();
    for (const auto& e : v) WriteJson(w, e);
    w.EndArray();
  } else if constexpr (IsStringMap<T>::value) {
    w.BeginObject();  // std::map iterates in sorted key order
    for (const auto& [k, e] : v) {
      w.Key(k);
      WriteJson(w, e);
    }
    w.EndObject();
  } else if constexpr (IsOptional<T>::value) {
    if (v) {
      WriteJson(w, *v);
    } else {
      w.Null();
    }
  } else if constexpr (JsonRecord<T>) {
    w.BeginObject();
    std::apply(
        [&](const auto&... field) {
          auto one = [&](const auto& f) {
            const auto& value = v.*(f.member);
            if (f.presence == Presence::OmitEmpty && IsEmptyJson(value)) return;
            w.Key(f.key);
            if (f.presence == Presence::NullIfEmpty && IsEmptyJson(value)) {
              w.Null();
            } else {
              WriteJson(w, value);
            }
          };
          (one(field), ...);
        },
        T::jsonFields());
    w.EndObject();
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON form");
  }
}

// The compact JSON text of v, or the encoding error (a non-finite float).
template <class T>
Result<std::string> EncodeJson(const T& v) {
  JsonWriter w;
  WriteJson(w, v);
  return std::move(w).Finish();
}

}  // namespace karu
