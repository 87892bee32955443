#include "nas/snmp_client.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>

namespace karu::snmp {

Result<std::unique_ptr<Client>> Client::Open(const ClientSettings& settings) {
  auto sock = UdpSocket::Connect(settings.host, settings.port);
  if (!sock) return std::unexpected(sock.error());
  return std::unique_ptr<Client>(new Client(settings, std::move(*sock)));
}

Client::Client(ClientSettings s, std::unique_ptr<UdpSocket> sock) : settings_(std::move(s)), socket_(std::move(sock)) {
  // A random start keeps a late answer meant for an earlier client off this one.
  nextId_ = static_cast<int32_t>(std::random_device{}() & 0x3FFFFFFF);
}

Result<Response> Client::roundTrip(Request req) {
  if (!socket_) return Fail("client closed");
  req.community = settings_.community;
  std::string lastError = "request timeout";
  for (int attempt = 0; attempt <= settings_.retries; ++attempt) {
    req.requestId = nextId_;
    nextId_ = (nextId_ + 1) & 0x7FFFFFFF;
    auto bytes = EncodeRequest(req);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto st = socket_->Send(*bytes); !st) {
      lastError = st.error().Text();
      continue;
    }
    auto deadline = std::chrono::steady_clock::now() + settings_.timeout;
    while (true) {
      auto got = socket_->Receive(deadline);
      if (!got) {
        lastError = got.error().Text();  // e.g. the port was refused: this attempt is over
        break;
      }
      if (!*got) {
        lastError = "request timeout";
        break;
      }
      auto resp = DecodeResponse(**got);
      if (!resp) return FailWrap("decode response", resp.error());
      if (resp->requestId != req.requestId) continue;  // an answer to an earlier attempt
      if (resp->pduType != kResponse) return Fail(fmt::format("unexpected pdu 0x{:02x}", resp->pduType));
      if (resp->errorStatus != 0) {
        return Fail(fmt::format("error-status {} at index {}", resp->errorStatus, resp->errorIndex));
      }
      return std::move(*resp);
    }
  }
  return Fail(fmt::format("{} (after {} attempts)", lastError, settings_.retries + 1));
}

Result<std::vector<VarBind>> Client::Get(const std::vector<std::string>& oids) {
  Request req;
  req.pduType = kGetRequest;
  req.oids = oids;
  auto resp = roundTrip(std::move(req));
  if (!resp) return std::unexpected(resp.error());
  return std::move(resp->varBinds);
}

Status Client::BulkWalk(const std::string& root, const std::function<void(const VarBind&)>& fn) {
  auto rootArcs = ParseOid(root);
  if (!rootArcs) return std::unexpected(rootArcs.error());
  std::vector<uint32_t> last = *rootArcs;
  std::string cursor = FormatOid(last);
  while (true) {
    Request req;
    req.pduType = kGetBulkRequest;
    req.nonRepeaters = 0;
    req.maxRepetitions = settings_.maxRepetitions;
    req.oids = {cursor};
    auto resp = roundTrip(std::move(req));
    if (!resp) return std::unexpected(resp.error());
    if (resp->varBinds.empty()) return {};
    for (const VarBind& vb : resp->varBinds) {
      if (vb.type == kEndOfMibView) return {};
      auto arcs = ParseOid(vb.oid);
      if (!arcs) return std::unexpected(arcs.error());
      bool inside = arcs->size() > rootArcs->size() && std::equal(rootArcs->begin(), rootArcs->end(), arcs->begin());
      if (!inside) return {};
      if (!std::lexicographical_compare(last.begin(), last.end(), arcs->begin(), arcs->end())) {
        return Fail("OID not increasing: " + vb.oid);
      }
      fn(vb);
      last = std::move(*arcs);
    }
    cursor = FormatOid(last);
  }
}

}  // namespace karu::snmp
