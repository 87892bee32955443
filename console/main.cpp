// karu-console: the companion monitoring server for local use. Serves the agent API and the
// dashboard until SIGINT or SIGTERM.
#include <pthread.h>

#include <csignal>
#include <iostream>
#include <thread>

#include "base/file_util.h"
#include "base/flags.h"
#include "base/log.h"
#include "console/server.h"
#include "console/store.h"

namespace {

bool isLoopback(const std::string& address) {
  return address == "localhost" || address == "::1" || address.starts_with("127.");
}

// The token from -token, else the first line of -token-file (surrounding blanks dropped).
karu::Result<std::string> readToken(const std::string& token, const std::string& tokenFile) {
  if (!token.empty()) return token;
  if (tokenFile.empty()) return karu::Fail("a token is required: -token or -token-file");
  auto text = karu::ReadFile(tokenFile);
  if (!text) return karu::FailWrap("read " + tokenFile, text.error());
  std::string t = text->substr(0, text->find('\n'));
  auto first = t.find_first_not_of(" \t\r");
  auto last = t.find_last_not_of(" \t\r");
  if (first == std::string::npos) return karu::Fail(tokenFile + " holds no token");
  return t.substr(first, last - first + 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace karu;
  log::SetTargets(true, nullptr);

  std::string address, db, token, tokenFile;
  int64_t port = 0, keep = 0, maxBody = 0;
  FlagSet flags("karu-console");
  flags.String("address", &address, "127.0.0.1", "address to listen on");
  flags.Int("port", &port, 8080, "port to listen on (0: any free port)");
  flags.String("db", &db, "karu-console.db", "SQLite database file");
  flags.String("token", &token, "", "bearer token the agents send (visible in the process list; prefer -token-file)");
  flags.String("token-file", &tokenFile, "", "file whose first line is the bearer token");
  flags.Int("keep", &keep, 1000, "heartbeats kept per host");
  flags.Int("max-body", &maxBody, 4 << 20, "largest accepted agent body in bytes");
  std::vector<std::string> args(argv + 1, argv + argc);
  switch (flags.Parse(args, std::cerr)) {
    case FlagSet::Outcome::kOk:
      break;
    case FlagSet::Outcome::kHelp:
      return 0;
    case FlagSet::Outcome::kError:
      return 2;
  }
  if (port < 0 || port > 65535 || keep < 1 || maxBody < 1) {
    std::cerr << "-port must be 0..65535, -keep and -max-body at least 1\n";
    return 2;
  }
  auto tok = readToken(token, tokenFile);
  if (!tok) {
    log::Printf("karu-console: {}", tok.error());
    return 2;
  }

  auto store = console::Store::Open(db, keep);
  if (!store) {
    log::Printf("karu-console: {}", store.error());
    return 1;
  }

  // Signals are taken by a waiting thread, so stopping runs outside a signal handler.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  console::ServerOptions options;
  options.address = address;
  options.port = static_cast<int>(port);
  options.token = *tok;
  options.maxBody = static_cast<size_t>(maxBody);
  console::ConsoleServer server(**store, options);
  auto bound = server.Bind();
  if (!bound) {
    log::Printf("karu-console: {}", bound.error());
    return 1;
  }
  if (!isLoopback(address)) {
    log::Printf("karu-console: listening beyond loopback on {}; plain HTTP carries the token unencrypted", address);
  }
  std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  log::Printf("karu-console listening on http://{}:{}/ (database {})", host, *bound, db);

  std::jthread signalWaiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (sig == SIGINT || sig == SIGTERM) {
      log::Printf("karu-console: stopping");
      server.Stop();
    }
  });
  bool ok = server.Run();
  // Wakes the waiter when serving ended on its own.
  pthread_kill(signalWaiter.native_handle(), SIGTERM);
  signalWaiter.join();
  return ok ? 0 : 1;
}
