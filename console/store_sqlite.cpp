#include <sqlite3.h>

#include "console/store.h"

namespace karu::console {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS hosts (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  last_seen_ms INTEGER NOT NULL,
  peer TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS heartbeats (
  id INTEGER PRIMARY KEY,
  host_id INTEGER NOT NULL REFERENCES hosts(id),
  received_ms INTEGER NOT NULL,
  cpu_percent REAL,
  mem_percent REAL,
  body TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS heartbeats_by_host ON heartbeats(host_id, id);
CREATE TABLE IF NOT EXISTS update_reports (
  id INTEGER PRIMARY KEY,
  received_ms INTEGER NOT NULL,
  peer TEXT NOT NULL,
  pending INTEGER NOT NULL,
  body TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS update_reports_by_peer ON update_reports(peer, id);
)sql";

// A prepared statement that finalizes itself.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  Error error(std::string_view step) const { return Error(std::string(step) + ": " + sqlite3_errmsg(db_)); }

  void bind(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
  void bind(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void bind(int i, const std::optional<double>& v) {
    if (v)
      sqlite3_bind_double(s_, i, *v);
    else
      sqlite3_bind_null(s_, i);
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return sqlite3_step(s_); }

  int64_t int64(int col) { return sqlite3_column_int64(s_, col); }
  std::string text(int col) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
  }
  std::optional<double> real(int col) {
    if (sqlite3_column_type(s_, col) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_double(s_, col);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
  int rc_;
};

StoredHost readHost(Stmt& s) {
  StoredHost h;
  h.name = s.text(0);
  h.lastSeenMs = s.int64(1);
  h.peer = s.text(2);
  h.lastBody = s.text(3);
  h.heartbeats = s.int64(4);
  return h;
}

constexpr const char* kHostSelect =
    "SELECT h.name, h.last_seen_ms, h.peer,"
    " (SELECT body FROM heartbeats WHERE host_id = h.id ORDER BY id DESC LIMIT 1),"
    " (SELECT COUNT(*) FROM heartbeats WHERE host_id = h.id) FROM hosts h";

}  // namespace

Result<std::unique_ptr<Store>> Store::Open(const std::filesystem::path& path, int64_t keepPerHost) {
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return Fail("open " + path.string() + ": " + msg);
  }
  sqlite3_busy_timeout(db, 5000);
  std::unique_ptr<Store> store(new Store(db, keepPerHost < 1 ? 1 : keepPerHost));
  if (auto s = store->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"); !s) {
    return FailWrap("open " + path.string(), s.error());
  }
  if (auto s = store->exec(kSchema); !s) return FailWrap("create schema in " + path.string(), s.error());
  return store;
}

Store::~Store() {
  sqlite3_close(db_);
}

Status Store::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    return Fail(msg);
  }
  return {};
}

Status Store::AddHeartbeat(const NewHeartbeat& hb) {
  std::lock_guard lock(mu_);
  if (auto s = exec("BEGIN IMMEDIATE"); !s) return FailWrap("store heartbeat", s.error());
  auto body = [&]() -> Status {
    Stmt upsert(db_,
                "INSERT INTO hosts(name, last_seen_ms, peer) VALUES(?1, ?2, ?3) "
                "ON CONFLICT(name) DO UPDATE SET last_seen_ms = excluded.last_seen_ms, peer = excluded.peer "
                "RETURNING id");
    if (!upsert.ok()) return Fail(upsert.error("store heartbeat"));
    upsert.bind(1, hb.hostname);
    upsert.bind(2, hb.receivedMs);
    upsert.bind(3, hb.peer);
    if (upsert.step() != SQLITE_ROW) return Fail(upsert.error("store heartbeat"));
    int64_t hostId = upsert.int64(0);
    if (upsert.step() != SQLITE_DONE) return Fail(upsert.error("store heartbeat"));

    Stmt insert(db_,
                "INSERT INTO heartbeats(host_id, received_ms, cpu_percent, mem_percent, body) "
                "VALUES(?1, ?2, ?3, ?4, ?5)");
    if (!insert.ok()) return Fail(insert.error("store heartbeat"));
    insert.bind(1, hostId);
    insert.bind(2, hb.receivedMs);
    insert.bind(3, hb.cpuPercent);
    insert.bind(4, hb.memPercent);
    insert.bind(5, hb.body);
    if (insert.step() != SQLITE_DONE) return Fail(insert.error("store heartbeat"));

    Stmt prune(db_,
               "DELETE FROM heartbeats WHERE host_id = ?1 AND id <= "
               "(SELECT id FROM heartbeats WHERE host_id = ?1 ORDER BY id DESC LIMIT 1 OFFSET ?2)");
    if (!prune.ok()) return Fail(prune.error("prune heartbeats"));
    prune.bind(1, hostId);
    prune.bind(2, keepPerHost_);
    if (prune.step() != SQLITE_DONE) return Fail(prune.error("prune heartbeats"));
    return {};
  }();
  if (!body) {
    (void)exec("ROLLBACK");
    return body;
  }
  if (auto s = exec("COMMIT"); !s) {
    (void)exec("ROLLBACK");
    return FailWrap("store heartbeat", s.error());
  }
  return {};
}

Status Store::AddUpdateReport(const StoredUpdateReport& report) {
  std::lock_guard lock(mu_);
  Stmt insert(db_, "INSERT INTO update_reports(received_ms, peer, pending, body) VALUES(?1, ?2, ?3, ?4)");
  if (!insert.ok()) return Fail(insert.error("store update report"));
  insert.bind(1, report.receivedMs);
  insert.bind(2, report.peer);
  insert.bind(3, report.pending);
  insert.bind(4, report.body);
  if (insert.step() != SQLITE_DONE) return Fail(insert.error("store update report"));
  return {};
}

Result<std::vector<StoredHost>> Store::Hosts() {
  std::lock_guard lock(mu_);
  Stmt s(db_, (std::string(kHostSelect) + " ORDER BY h.name").c_str());
  if (!s.ok()) return Fail(s.error("list hosts"));
  std::vector<StoredHost> out;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) out.push_back(readHost(s));
  if (rc != SQLITE_DONE) return Fail(s.error("list hosts"));
  return out;
}

Result<std::optional<StoredHost>> Store::Host(const std::string& name) {
  std::lock_guard lock(mu_);
  Stmt s(db_, (std::string(kHostSelect) + " WHERE h.name = ?1").c_str());
  if (!s.ok()) return Fail(s.error("read host"));
  s.bind(1, name);
  int rc = s.step();
  if (rc == SQLITE_DONE) return std::optional<StoredHost>();
  if (rc != SQLITE_ROW) return Fail(s.error("read host"));
  return std::optional<StoredHost>(readHost(s));
}

Result<std::vector<HistoryPoint>> Store::History(const std::string& name, int64_t limit) {
  std::lock_guard lock(mu_);
  Stmt s(db_,
         "SELECT received_ms, cpu_percent, mem_percent FROM ("
         " SELECT b.id, b.received_ms, b.cpu_percent, b.mem_percent FROM heartbeats b"
         " JOIN hosts h ON h.id = b.host_id WHERE h.name = ?1 ORDER BY b.id DESC LIMIT ?2"
         ") ORDER BY id");
  if (!s.ok()) return Fail(s.error("read history"));
  s.bind(1, name);
  s.bind(2, limit);
  std::vector<HistoryPoint> out;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) out.push_back({s.int64(0), s.real(1), s.real(2)});
  if (rc != SQLITE_DONE) return Fail(s.error("read history"));
  return out;
}

Result<std::vector<StoredUpdateReport>> Store::UpdateReports(const std::string& peer, int64_t limit) {
  std::lock_guard lock(mu_);
  Stmt s(db_, "SELECT received_ms, peer, pending, body FROM update_reports WHERE peer = ?1 ORDER BY id DESC LIMIT ?2");
  if (!s.ok()) return Fail(s.error("read update reports"));
  s.bind(1, peer);
  s.bind(2, limit);
  std::vector<StoredUpdateReport> out;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) out.push_back({s.int64(0), s.text(1), s.int64(2), s.text(3)});
  if (rc != SQLITE_DONE) return Fail(s.error("read update reports"));
  return out;
}

}  // namespace karu::console
