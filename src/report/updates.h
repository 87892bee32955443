// Windows Update records: the summary carried by heartbeats and the detailed report.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "base/json_writer.h"

namespace karu {

struct UpdateStatus {
  int64_t available = 0;  // -1 when the search failed inside the script
  int64_t important = 0;
  std::string lastCheck;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("available", &UpdateStatus::available),
                      JsonField("important", &UpdateStatus::important),
                      JsonField("last_check", &UpdateStatus::lastCheck, Presence::OmitEmpty)};
  }
};

struct UpdateDetail {
  std::string kbId;
  std::string title;
  std::string classification;
  std::string severity;
  int64_t sizeMB = 0;
  bool rebootRequired = false;

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("kb_id", &UpdateDetail::kbId),
                      JsonField("title", &UpdateDetail::title),
                      JsonField("classification", &UpdateDetail::classification, Presence::OmitEmpty),
                      JsonField("severity", &UpdateDetail::severity, Presence::OmitEmpty),
                      JsonField("size_mb", &UpdateDetail::sizeMB, Presence::OmitEmpty),
                      JsonField("reboot_required", &UpdateDetail::rebootRequired)};
  }
};

// The body of the detailed update report.
struct UpdatesPushPayload {
  std::string scannedAt;
  std::vector<UpdateDetail> updates;  // [] when nothing is pending

  static constexpr auto jsonFields() {
    return std::tuple{JsonField("scanned_at", &UpdatesPushPayload::scannedAt),
                      JsonField("updates", &UpdatesPushPayload::updates)};
  }
};

}  // namespace karu
