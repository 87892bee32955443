#include "bmc/redfish_details.h"

#include <cmath>
#include <limits>

#include "bmc/text.h"

namespace karu {
namespace {

// Truncation toward zero, clamped so a hostile reading cannot overflow the conversion.
int64_t truncToInt(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<int64_t>::min());
  constexpr double hi = 9223372036854774784.0;  // largest double below 2^63
  if (v <= lo) return std::numeric_limits<int64_t>::min();
  if (v >= hi) return static_cast<int64_t>(hi);
  return static_cast<int64_t>(v);  // the conversion truncates toward zero
}

// Empty State counts as enabled; anything else must be exactly "Enabled".
bool reportable(const rfStatus& s) {
  return s.state.empty() || s.state == "Enabled";
}

}  // namespace

void collectRedfishStorage(RedfishClient& client, std::string_view link, BMCDevice& dev, const RedfishTarget& target) {
  rfCollection coll;
  if (!rfGet(client, link, coll, target)) return;
  for (const rfRef& member : coll.members) {
    rfStorage st;
    if (!rfGet(client, member.odataId, st, target)) continue;

    BMCController ctl;
    ctl.name = st.name.empty() ? st.id : st.name;
    if (!st.storageControllers.empty() && !st.storageControllers.front().status.effectiveHealth().empty()) {
      ctl.health = st.storageControllers.front().status.effectiveHealth();
    } else {
      ctl.health = st.status.effectiveHealth();
    }
    ctl.state = st.status.state;
    dev.controllers.push_back(std::move(ctl));

    if (!st.volumes.odataId.empty()) {
      rfCollection vols;
      if (rfGet(client, st.volumes.odataId, vols, target)) {
        for (const rfRef& v : vols.members) {
          rfVolume vol;
          if (!rfGet(client, v.odataId, vol, target)) continue;
          dev.volumes.push_back({vol.name, vol.raidType, vol.status.effectiveHealth(), vol.capacityBytes});
        }
      }
    }

    for (const rfRef& d : st.drives) {
      rfDrive drv;
      if (!rfGet(client, d.odataId, drv, target)) continue;
      BMCDrive out;
      out.name = drv.name;
      out.model = TrimSpace(drv.model);
      out.mediaType = drv.mediaType;
      out.health = drv.status.effectiveHealth();
      out.capacityBytes = drv.capacityBytes;
      out.failurePredicted = drv.failurePredicted;
      out.lifeLeftPercent = drv.predictedMediaLifeLeftPercent ? truncToInt(*drv.predictedMediaLifeLeftPercent) : 0;
      dev.drives.push_back(std::move(out));
    }
  }
}

void collectRedfishThermal(RedfishClient& client, std::string_view link, BMCDevice& dev, const RedfishTarget& target) {
  rfThermal th;
  if (!rfGet(client, link, th, target)) return;
  for (const rfTemperature& t : th.temperatures) {
    if (!t.readingCelsius || !reportable(t.status)) continue;
    dev.temps.push_back({t.name, *t.readingCelsius, t.status.effectiveHealth()});
  }
  for (const rfFan& f : th.fans) {
    if (!f.reading || !reportable(f.status)) continue;
    dev.fans.push_back({f.name, truncToInt(*f.reading), f.status.effectiveHealth()});
  }
}

void collectRedfishPower(RedfishClient& client, std::string_view link, BMCDevice& dev, const RedfishTarget& target) {
  rfPower pw;
  if (!rfGet(client, link, pw, target)) return;
  for (const rfPowerSupply& p : pw.powerSupplies) {
    if (p.status.state == "Absent") continue;
    BMCPSU out;
    out.name = p.name;
    out.health = p.status.effectiveHealth();
    out.inputWatts = p.powerInputWatts ? *p.powerInputWatts : p.powerOutputWatts.value_or(0);
    out.lineInputVoltage = p.lineInputVoltage.value_or(0);
    dev.psus.push_back(std::move(out));
  }
}

}  // namespace karu
