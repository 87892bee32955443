// The common tail of every list collector: run a script, trim its output, read it as a JSON
// array of records, and log failures under the collector's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/powershell.h"
#include "base/json_reader.h"
#include "base/log.h"

namespace karu {

// Defines Write-JsonArray $items $depth: "[]" for nothing, one element still inside brackets,
// else the compact array, so the agent always reads an array.
inline constexpr std::string_view kWriteJsonArrayFunction = R"ps(function Write-JsonArray($items, $depth) {
  $items = @($items)
  if ($items.Count -eq 0) { '[]' }
  elseif ($items.Count -eq 1) { '[' + (ConvertTo-Json -InputObject $items[0] -Compress -Depth $depth) + ']' }
  else { ConvertTo-Json -InputObject $items -Compress -Depth $depth }
}
)ps";

// Runs script with program. Empty output or "[]" is an empty list. Failures log
// "<what> collect error: <err>" or "<what> parse error: <err> (raw: <first rawLimit bytes>)"
// and return nullopt.
template <class T>
std::optional<std::vector<T>> CollectList(std::string_view program, std::string_view script, std::string_view what,
                                          size_t rawLimit = std::string::npos) {
  auto out = RunPowerShell(program, script);
  if (!out) {
    log::Printf("{} collect error: {}", what, out.error());
    return std::nullopt;
  }
  std::string_view text = TrimOutput(*out);
  if (text.empty() || text == "[]") return std::vector<T>{};
  auto list = ReadJson<std::vector<T>>(text);
  if (!list) {
    log::Printf("{} parse error: {} (raw: {})", what, list.error(), text.substr(0, rawLimit));
    return std::nullopt;
  }
  return std::move(*list);
}

}  // namespace karu
