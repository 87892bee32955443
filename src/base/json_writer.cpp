#include "base/json_writer.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/utf8.h"

namespace karu {

namespace {

// "-1.2345e+02" -> "-123.45", "1.5e-03" -> "0.0015", "1.8446744073709552e+19" ->
// "18446744073709552000": the same digits, written without exponent.
std::string plainFromScientific(const std::string& sci) {
  size_t e = sci.find('e');
  std::string mant = sci.substr(0, e);
  int exp10 = std::stoi(sci.substr(e + 1));
  bool neg = !mant.empty() && mant[0] == '-';
  if (neg) mant.erase(0, 1);
  std::string digits;
  for (char c : mant) {
    if (c != '.') digits += c;
  }
  int point = 1 + exp10;  // digits before the decimal point
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  return neg ? "-" + out : out;
}

}  // namespace

void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

void JsonWriter::Null() {
  separate();
  out_ += "null";
}

void JsonWriter::Bool(bool v) {
  separate();
  out_ += v ? "true" : "false";
}

void JsonWriter::Int(int64_t v) {
  separate();
  out_ += std::to_string(v);
}

void JsonWriter::Uint(uint64_t v) {
  separate();
  out_ += std::to_string(v);
}

void JsonWriter::Double(double v) {
  separate();
  if (!std::isfinite(v)) {
    if (!error_) error_ = Error("json: unsupported value: " + std::string(std::isnan(v) ? "NaN" : v > 0 ? "+Inf" : "-Inf"));
    out_ += "null";
    return;
  }
  char buf[64];
  double a = std::fabs(v);
  bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
  // The shortest digits that read back exactly, as d.ddde±XX.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, res.ptr);
  if (exp) {
    // Two-digit negative exponents lose their leading zero: 1e-07 -> 1e-7.
    size_t n = s.size();
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
  } else {
    s = plainFromScientific(s);
  }
  out_ += s;
}

void JsonWriter::String(std::string_view s) {
  separate();
  out_ += '"';
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '<': case '>': case '&':
          out_ += fmt::format("\\u{:04x}", c);
          break;
        default:
          if (c < 0x20) {
            out_ += fmt::format("\\u{:04x}", c);
          } else {
            out_ += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    auto [cp, len] = DecodeUtf8(s, i);
    if (cp < 0) {
      out_ += "\\ufffd";  // invalid UTF-8 never reaches the wire
    } else if (cp == 0x2028 || cp == 0x2029) {
      out_ += fmt::format("\\u{:04x}", cp);
    } else {
      out_.append(s.substr(i, len));
    }
    i += len;
  }
  out_ += '"';
}

void JsonWriter::BeginObject() {
  separate();
  out_ += '{';
  first_.push_back(true);
}

void JsonWriter::Key(std::string_view key) {
  separate();
  afterKey_ = true;  // keeps String() from separating again
  String(key);
  out_ += ':';
  afterKey_ = true;
}

void JsonWriter::EndObject() {
  out_ += '}';
  first_.pop_back();
}

void JsonWriter::BeginArray() {
  separate();
  out_ += '[';
  first_.push_back(true);
}

void JsonWriter::EndArray() {
  out_ += ']';
  first_.pop_back();
}

Result<std::string> JsonWriter::Finish() && {
  if (error_) return Fail(*error_);
  return std::move(out_);
}

}  // namespace karu
