#include "nas/nas_poller.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>

#include "base/guard.h"
#include "base/log.h"
#include "base/ticker.h"
#include "nas/nas_vendors.h"
#include "nas/snmp_read.h"

namespace karu {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

NasPoller& processPoller() {
  // Never destroyed: the process ends without waiting for a pass in progress.
  static NasPoller* poller = new NasPoller();
  return *poller;
}

}  // namespace

NasPoller::NasPoller(PollerSettings settings)
    : settings_(std::move(settings)),
      discovery_(settings_.discovery, settings_.discoveryMaxAge),
      list_(std::make_shared<const std::vector<NASDevice>>()) {}

NasPoller::~NasPoller() {
  if (task_.joinable()) {
    task_.request_stop();
    task_.join();
  }
}

void NasPoller::publish(std::vector<NASDevice> list) {
  auto next = std::make_shared<const std::vector<NASDevice>>(std::move(list));
  std::unique_lock lk(mu_);
  list_ = std::move(next);
}

std::shared_ptr<const std::vector<NASDevice>> NasPoller::latest() const {
  std::shared_lock lk(mu_);
  return list_;
}

void NasPoller::start(const std::string& community, const std::vector<SNMPTarget>& targets,
                      std::chrono::steady_clock::duration interval) {
  publish(pollAllNAS(community, targets));
  task_ = std::jthread([this, community, targets, interval](std::stop_token stop) {
    std::mutex waitMu;
    std::condition_variable_any wake;
    Ticker ticker(interval, std::chrono::steady_clock::now());
    while (true) {
      auto due = ticker.Next(std::chrono::steady_clock::now());
      {
        std::unique_lock lk(waitMu);
        if (wake.wait_until(lk, stop, due, [] { return false; }) || stop.stop_requested()) return;
      }
      {
        std::unique_lock lk(mu_);
        if (pollInProgress_) continue;
        pollInProgress_ = true;
      }
      std::vector<NASDevice> list;
      bool ok = RunGuarded([&] { list = pollAllNAS(community, targets); },
                           [](const std::string& what, const std::string& stack) {
                             log::Printf("snmp poller: PANIC in pollAllNAS: {}\n{}", what, stack);
                           });
      auto next = std::make_shared<const std::vector<NASDevice>>(std::move(list));
      std::unique_lock lk(mu_);
      if (ok) list_ = std::move(next);  // a pass that faulted keeps the previous list
      pollInProgress_ = false;
    }
  });
}

std::vector<NASDevice> NasPoller::pollAllNAS(const std::string& community, const std::vector<SNMPTarget>& targets) {
  std::vector<NASDevice> out;
  for (const auto& t : getEffectiveTargets(community, targets)) out.push_back(pollNAS(t));
  return out;
}

std::vector<SNMPTarget> NasPoller::getEffectiveTargets(const std::string& community,
                                                       const std::vector<SNMPTarget>& targets) {
  if (targets.empty()) return discovery_.targets(community);
  std::vector<SNMPTarget> out = targets;
  for (auto& t : out) {
    if (t.community.empty()) t.community = community;
  }
  return out;
}

NASDevice NasPoller::pollNAS(const SNMPTarget& target) {
  NASDevice dev;
  dev.name = target.name;
  dev.type = target.type;
  dev.host = target.host;
  dev.status = "offline";

  snmp::ClientSettings cs;
  cs.host = target.host;
  cs.port = target.port == 0 ? 161 : target.port;
  cs.community = target.community.empty() ? "public" : target.community;
  cs.timeout = settings_.timeout;
  cs.retries = settings_.retries;
  cs.maxRepetitions = settings_.maxRepetitions;
  auto client = snmp::Client::Open(cs);
  if (!client) {
    log::Printf("snmp connect {} ({}) error: {}", target.name, target.host, client.error());
    return dev;
  }
  snmp::Client& c = **client;
  std::string descr = snmpGetString(c, ".1.3.6.1.2.1.1.1.0");
  if (descr.empty()) {
    log::Printf("snmp {} ({}): keine Antwort auf sysDescr", target.name, target.host);
    c.Close();
    return dev;
  }
  dev.status = "online";
  dev.uptime = static_cast<uint64_t>(snmpGetInt(c, ".1.3.6.1.2.1.1.3.0") / 100);

  std::string type = lower(target.type), d = lower(descr);
  if (type == "qnap") {
    collectQNAP(c, dev);
  } else if (type == "synology") {
    collectSynology(c, dev);
  } else if (d.find("synology") != std::string::npos) {
    collectSynology(c, dev);
    dev.type = "synology";
  } else if (d.find("qnap") != std::string::npos) {
    collectQNAP(c, dev);
    dev.type = "qnap";
  }
  c.Close();
  return dev;
}

void startSNMPPoller(const std::string& community, const std::vector<SNMPTarget>& targets,
                     std::chrono::steady_clock::duration interval) {
  processPoller().start(community, targets, interval);
}

std::vector<NASDevice> collectSNMP(const std::string&, const std::vector<SNMPTarget>&) {
  return *processPoller().latest();
}

}  // namespace karu
