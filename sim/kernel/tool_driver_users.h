// Who uses the simulated tool kernel driver, shared by every process of one host: one file
// per open connection (DIR/state/kernel/tool_users/<pid>-<handle>) and one per device
// marked in use (DIR/state/kernel/in_use/<location>, holding the marking process's id).
// Entries of processes that no longer exist count for nothing.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"

namespace hostsim::kernel {

void AddToolUser(const std::string& hostDir, uint64_t connection);
void RemoveToolUser(const std::string& hostDir, uint64_t connection);
// Live connections other than `connection` of this process, plus the users that the
// host's settings name (toolDriverReferences: users outside any simulated process).
int64_t CountOtherToolUsers(Host& host, uint64_t connection);

// Whether a process other than this one has marked the device in use.
bool DeviceInUseByOther(Host& host, const PciLocation& location);
// Marks (or releases) the device for this process; false when another process holds it.
bool MarkDeviceInUse(Host& host, const PciLocation& location, bool mark);

}  // namespace hostsim::kernel
