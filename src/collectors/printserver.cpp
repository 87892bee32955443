#include "collectors/printserver.h"

#include <map>

#include "agent/powershell.h"
#include "base/json_reader.h"
#include "base/log.h"
#include "collectors/ping.h"

namespace karu {
namespace {

const std::string kScript = R"ps($ErrorActionPreference = 'Stop'
try {
  $printers = @(Get-Printer | Where-Object { $_.Name -notmatch 'Microsoft|Fax' } | ForEach-Object {
    [pscustomobject]@{
      Name       = $_.Name
      PortName   = $_.PortName
      DriverName = $_.DriverName
      Location   = $_.Location
      Shared     = [bool]$_.Shared
    }
  })
  $ports = @(Get-PrinterPort | Where-Object { $_.PrinterHostAddress } | ForEach-Object {
    [pscustomobject]@{
      Name               = $_.Name
      PrinterHostAddress = $_.PrinterHostAddress
    }
  })
  [pscustomobject]@{ printers = @($printers); ports = @($ports) } | ConvertTo-Json -Compress -Depth 4
} catch {
  [Console]::Error.WriteLine($_.ToString())
  exit 1
}
)ps";

struct psPrinter {
  std::string name, portName, driverName, location;
  bool shared = false;
  static constexpr auto jsonFields() {
    return std::tuple{JsonField("Name", &psPrinter::name), JsonField("PortName", &psPrinter::portName),
                      JsonField("DriverName", &psPrinter::driverName), JsonField("Location", &psPrinter::location),
                      JsonField("Shared", &psPrinter::shared)};
  }
};

struct psPort {
  std::string name, printerHostAddress;
  static constexpr auto jsonFields() {
    return std::tuple{JsonField("Name", &psPort::name),
                      JsonField("PrinterHostAddress", &psPort::printerHostAddress)};
  }
};

struct psPrintServer {
  std::vector<psPrinter> printers;
  std::vector<psPort> ports;
  static constexpr auto jsonFields() {
    return std::tuple{JsonField("printers", &psPrintServer::printers), JsonField("ports", &psPrintServer::ports)};
  }
};

}  // namespace

const std::string& PrintServerScript() { return kScript; }

std::optional<std::vector<PrinterStatus>> collectPrintServer() {
  auto out = RunPowerShell(kWindowsPowerShell, kScript);
  if (!out) {
    log::Printf("printserver collect error: {}", out.error());
    return std::nullopt;
  }
  std::string_view text = TrimOutput(*out);
  if (text.empty()) return std::nullopt;
  auto parsed = ReadJson<psPrintServer>(text);
  if (!parsed) {
    log::Printf("printserver parse error: {} (raw: {})", parsed.error(), text.substr(0, 200));
    return std::nullopt;
  }

  std::map<std::string, std::string> hostByPort;
  for (const auto& port : parsed->ports) hostByPort[port.name] = port.printerHostAddress;

  std::vector<PrinterStatus> result;
  for (const auto& p : parsed->printers) {
    auto it = hostByPort.find(p.portName);
    if (it == hostByPort.end() || it->second.empty()) continue;  // local, USB and other non-network ports
    result.push_back(PrinterStatus{.name = p.name,
                                   .host = it->second,
                                   .status = pingHost(it->second) ? "online" : "offline",
                                   .driver = p.driverName,
                                   .location = p.location,
                                   .shared = p.shared});
  }
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace karu
