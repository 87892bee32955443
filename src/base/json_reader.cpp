#include "base/json_reader.h"

namespace karu::json_reader_detail {
namespace {

std::string prefixed(const std::string& where, std::string text) {
  return where.empty() ? text : where + ": " + text;
}

// The parser's message without its "[json.exception.parse_error.101] " tag.
std::string parserText(const std::exception& e) {
  std::string_view s = e.what();
  if (s.starts_with("[json.exception.")) {
    if (auto end = s.find("] "); end != std::string_view::npos) s.remove_prefix(end + 2);
  }
  return std::string(s);
}

}  // namespace

Result<Value> ParseDocument(std::string_view text) {
  try {
    return Value::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    return Fail(parserText(e));
  }
}

Error TypeError(const std::string& where, std::string_view want, const Value& v) {
  return Error(prefixed(where, fmt::format("expected {}, got {}", want, v.type_name())));
}

Error NumberError(const std::string& where, std::string_view what, const Value& v) {
  return Error(prefixed(where, fmt::format("number {} {}", v.dump(), what)));
}

}  // namespace karu::json_reader_detail
