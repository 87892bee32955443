// The vendor collectors: what a Synology or QNAP device reports about itself, read over the
// client pollNAS opened. They fill what they can and never fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "nas/snmp_client.h"
#include "report/nas.h"

namespace karu {

// Model, firmware, temperature, CPU, memory (UCD), update offer, disks and volumes.
void collectSynology(snmp::Client& client, NASDevice& dev);

// Model, firmware, temperature, CPU, memory, disks and volumes from the NAS-MIB.
void collectQNAP(snmp::Client& client, NASDevice& dev);

// Bytes from an integer text, else from a float text truncated ("1.5e3" gives 1500); else 0.
uint64_t parseBytes(const std::string& s);
// MiB from "16 GB", "512 KB", "7862.5 MB" or a bare number; 0 when it does not parse.
double parseMB(const std::string& s);
// Bytes from "1.5 KB" ... "2 PB" (powers of 1024) or a bare number; 0 when it does not parse.
uint64_t parseSizeString(const std::string& s);

// Disk status from a Synology status code cell (nullopt: no cell).
std::string synologyDiskStatus(const std::optional<std::string>& cell);
// Disk status from a QNAP SMART summary cell (nullopt: no cell).
std::string qnapDiskStatus(const std::optional<std::string>& cell);

// Fills the memory fields from UCD kB values; nothing when total is not above 0.
void applySynologyMemory(NASDevice& dev, double total, double avail, double buffers, double cached);

}  // namespace karu
