// Our SNMP v2c client: Get of several OIDs in one request and a GETBULK walk of a subtree,
// with a per-attempt time-out, retries and request IDs matched to their responses.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "nas/snmp_ber.h"
#include "nas/udp_socket.h"

namespace karu::snmp {

struct ClientSettings {
  std::string host;
  uint16_t port = 161;
  std::string community = "public";
  std::chrono::milliseconds timeout{10000};  // for each attempt
  int retries = 2;                           // attempts = retries + 1
  int maxRepetitions = 50;                   // of each GETBULK (non-repeaters 0)
};

class Client {
 public:
  // Resolves the host and creates the UDP endpoint; no traffic yet.
  static Result<std::unique_ptr<Client>> Open(const ClientSettings& settings);

  // One request for all oids; the bindings in the order the agent sent them. A malformed
  // response, an SNMP error status or no response after every attempt is an error.
  Result<std::vector<VarBind>> Get(const std::vector<std::string>& oids);

  // Calls fn for each binding below root, in the order received. Ends normally at the end of
  // the subtree or at endOfMibView; an OID that does not increase ends it with an error.
  Status BulkWalk(const std::string& root, const std::function<void(const VarBind&)>& fn);

  void Close() { socket_.reset(); }

 private:
  Client(ClientSettings s, std::unique_ptr<UdpSocket> sock);
  Result<Response> roundTrip(Request req);

  ClientSettings settings_;
  std::unique_ptr<UdpSocket> socket_;
  int32_t nextId_;
};

}  // namespace karu::snmp
