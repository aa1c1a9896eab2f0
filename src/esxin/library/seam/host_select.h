// Which host the seam works on (private to the seam's own files). The simulator's choice
// (sim/host/active_host.h) is taken as it stands; these wrappers keep the simulator's
// exceptions out of product code.
#pragma once

#include <cstdint>
#include <string>

// The active host's folder; "" on the real root "/".
std::string _KorSeamActiveHostDir();
// Selects a host folder ("" or "/": the real root).
void _KorSeamSelectHost(const char* dir);
// The active simulated host's system name and user id; false on the real root.
bool _KorSeamSimulatedIdentity(std::string* systemName, uint32_t* realUserId);
// Virtual-time offset of the active host in nanoseconds; false when it runs on real time.
bool _KorSeamVirtualOffset(uint64_t* offsetNs);
// Advances the active host's virtual clock; false when it runs on real time.
bool _KorSeamAdvanceVirtualClock(uint64_t ns);
