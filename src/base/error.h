// Error values and results. Operations return Result<T>; an Error carries its own text and,
// when it wraps another error, that cause. Exceptions never cross a module boundary.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace karu {

class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}

  // "step: cause", keeping the cause reachable through Cause().
  static Error Wrap(std::string_view step, Error cause) {
    Error e(std::string(step) + ": " + cause.text_);
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
  }

  // The whole text, including every wrapped cause.
  const std::string& Text() const { return text_; }
  // The wrapped error, or nullptr.
  const Error* Cause() const { return cause_.get(); }

 private:
  std::string text_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> Fail(Error e) { return std::unexpected(std::move(e)); }
inline std::unexpected<Error> FailWrap(std::string_view step, Error cause) {
  return std::unexpected(Error::Wrap(step, std::move(cause)));
}

}  // namespace karu

template <>
struct fmt::formatter<karu::Error> : fmt::formatter<std::string_view> {
  auto format(const karu::Error& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.Text(), ctx);
  }
};
