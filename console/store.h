// The console's SQLite store: one row per host (by hostname), every heartbeat with its receive
// time, and every update report. Only the newest keepPerHost heartbeats of each host are kept.
// All operations are safe to call from several threads; they run one at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

struct sqlite3;

namespace karu::console {

struct StoredHost {
  std::string name;
  int64_t lastSeenMs = 0;  // receive time of the newest heartbeat, ms since the epoch
  std::string peer;        // address the newest heartbeat came from
  std::string lastBody;    // the newest heartbeat, as posted
  int64_t heartbeats = 0;  // how many are kept
};

struct HistoryPoint {
  int64_t receivedMs = 0;
  std::optional<double> cpuPercent;
  std::optional<double> memPercent;
};

struct StoredUpdateReport {
  int64_t receivedMs = 0;
  std::string peer;
  int64_t pending = 0;
  std::string body;
};

struct NewHeartbeat {
  std::string hostname;
  int64_t receivedMs = 0;
  std::string peer;
  std::string body;
  std::optional<double> cpuPercent;
  std::optional<double> memPercent;
};

class Store {
 public:
  // Opens or creates the database at path (its folder must exist).
  static Result<std::unique_ptr<Store>> Open(const std::filesystem::path& path, int64_t keepPerHost);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Stores one heartbeat, updates its host, and drops that host's heartbeats beyond the limit,
  // all in one transaction.
  Status AddHeartbeat(const NewHeartbeat& hb);
  Status AddUpdateReport(const StoredUpdateReport& report);

  // Every host, by name.
  Result<std::vector<StoredHost>> Hosts();
  // The host, or nullopt when none has that name.
  Result<std::optional<StoredHost>> Host(const std::string& name);
  // The host's newest `limit` heartbeats as chart points, oldest first.
  Result<std::vector<HistoryPoint>> History(const std::string& name, int64_t limit);
  // The newest `limit` update reports from peer, newest first.
  Result<std::vector<StoredUpdateReport>> UpdateReports(const std::string& peer, int64_t limit);

 private:
  Store(sqlite3* db, int64_t keepPerHost) : db_(db), keepPerHost_(keepPerHost) {}
  Status exec(const char* sql);

  std::mutex mu_;
  sqlite3* db_;
  int64_t keepPerHost_;
};

}  // namespace karu::console
