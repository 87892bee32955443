// Reading JSON produced by outside programs (the PowerShell collectors) into records that
// declare their fields with jsonFields() (see json_writer.h). The rules:
//   - an object key matches the field of the same name; without an exact match, a field whose
//     name differs only in letter case (ASCII); keys no field has are ignored;
//   - missing keys and null values leave the field at its zero value;
//   - a value of the wrong JSON type, a fractional number for an integer field, a negative
//     number for an unsigned field or a number out of the field's range is an error that names
//     where it sits ("[1].ram_assigned_bytes: ...");
//   - text must be UTF-8 and hold exactly one JSON value.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/json_writer.h"

namespace karu {

// Whether d has no fractional part. Written without libm's trunc: the agent links no libm.
inline bool IsWholeNumber(double d) {
  if (d != d) return false;                      // NaN
  if (d >= 0x1p52 || d <= -0x1p52) return true;  // no fraction bits left (infinities too)
  return static_cast<double>(static_cast<int64_t>(d)) == d;
}

namespace json_reader_detail {

using Value = nlohmann::ordered_json;

// The parsed document, or "<syntax error>" (the parser's text without its exception tag).
Result<Value> ParseDocument(std::string_view text);

// "expected <want>, got <JSON type of v>".
Error TypeError(const std::string& where, std::string_view want, const Value& v);
Error NumberError(const std::string& where, std::string_view what, const Value& v);

inline bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

// The value an object holds for key: the exact key, else the last key equal ignoring case.
inline const Value* FindKey(const Value& object, std::string_view key) {
  const Value* folded = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == key) return &it.value();
    if (EqualFold(it.key(), key)) folded = &it.value();
  }
  return folded;
}

template <class T>
Status ReadValue(const Value& v, const std::string& where, T& out);

template <class T>
Status ReadInteger(const Value& v, const std::string& where, T& out) {
  if (!v.is_number()) return std::unexpected(TypeError(where, "integer", v));
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
      return std::unexpected(NumberError(where, "is out of range", v));
    }
    out = static_cast<T>(u);
    return {};
  }
  if (v.is_number_integer()) {
    auto i = v.get<int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (i < 0) return std::unexpected(NumberError(where, "is negative for an unsigned field", v));
      if (static_cast<uint64_t>(i) > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
        return std::unexpected(NumberError(where, "is out of range", v));
      }
    } else {
      if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
          i > static_cast<int64_t>(std::numeric_limits<T>::max())) {
        return std::unexpected(NumberError(where, "is out of range", v));
      }
    }
    out = static_cast<T>(i);
    return {};
  }
  // A float literal: accepted only when it is a whole number in range (1e3, 5.0).
  double d = v.get<double>();
  if (std::is_unsigned_v<T> && d < 0) {
    return std::unexpected(NumberError(where, "is negative for an unsigned field", v));
  }
  if (!IsWholeNumber(d)) return std::unexpected(NumberError(where, "is fractional for an integer field", v));
  // 2^63 and 2^64 are exact doubles; anything at or beyond the bound does not fit.
  constexpr double kUpper = std::is_unsigned_v<T> ? 18446744073709551616.0 : 9223372036854775808.0;
  if (d >= kUpper || d < static_cast<double>(std::numeric_limits<T>::min())) {
    return std::unexpected(NumberError(where, "is out of range", v));
  }
  if constexpr (sizeof(T) < 8) {
    if (d > static_cast<double>(std::numeric_limits<T>::max())) {
      return std::unexpected(NumberError(where, "is out of range", v));
    }
  }
  out = static_cast<T>(d);
  return {};
}

template <class T>
Status ReadValue(const Value& v, const std::string& where, T& out) {
  if (v.is_null()) return {};  // null keeps the zero value
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return std::unexpected(TypeError(where, "boolean", v));
    out = v.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    return ReadInteger(v, where, out);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return std::unexpected(TypeError(where, "number", v));
    out = v.get<double>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return std::unexpected(TypeError(where, "string", v));
    out = v.get_ref<const std::string&>();
  } else if constexpr (IsVector<T>::value) {
    if (!v.is_array()) return std::unexpected(TypeError(where, "array", v));
    T list;
    list.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      if (auto st = ReadValue(v[i], where + "[" + std::to_string(i) + "]", list[i]); !st) return st;
    }
    out = std::move(list);
  } else if constexpr (JsonRecord<T>) {
    if (!v.is_object()) return std::unexpected(TypeError(where, "object", v));
    Status result;
    std::apply(
        [&](const auto&... field) {
          auto one = [&](const auto& f) {
            if (!result) return;
            if (const Value* x = FindKey(v, f.key)) {
              std::string path = where.empty() ? std::string(f.key) : where + "." + std::string(f.key);
              result = ReadValue(*x, path, out.*(f.member));
            }
          };
          (one(field), ...);
        },
        T::jsonFields());
    return result;
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON form");
  }
  return {};
}

}  // namespace json_reader_detail

// Parses text as one JSON value of type T by the rules above.
template <class T>
Result<T> ReadJson(std::string_view text) {
  auto doc = json_reader_detail::ParseDocument(text);
  if (!doc) return std::unexpected(doc.error());
  T out{};
  if (auto st = json_reader_detail::ReadValue(*doc, "", out); !st) return std::unexpected(st.error());
  return out;
}

}  // namespace karu
