// Text helpers for the dashboard's HTML.
#pragma once

#include <string>
#include <string_view>

namespace karu::console {

// s with & < > " ' replaced by entities, safe in element text and quoted attributes.
std::string HtmlEscape(std::string_view s);

// s percent-encoded for one path segment (everything but unreserved characters).
std::string PathSegment(std::string_view s);

}  // namespace karu::console
