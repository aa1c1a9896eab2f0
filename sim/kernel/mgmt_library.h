// The simulated user-world management library: connections from a process to the
// management interfaces that the active host's loaded kernel modules register (the six
// native base drivers and the tool kernel driver), matched by name, vendor and version,
// and the invokes over them. The seam (seam/vmk_mgmt.cpp) forwards to these calls.
//
// Connections are not tied to one host: every invoke works on the host that is active at
// that moment, so a process that switches hosts keeps its connections, and an invoke fails
// with ENODEV when the module behind the interface is no longer loaded there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "kernel/kernel_interface.h"
#include "seam/vmk_mgmt.h"

namespace hostsim::kernel {

// What a caller declares when it connects.
struct SignatureView {
    uint32_t version = 0;
    std::string name;
    std::string vendor;
    std::vector<CallbackShape> callbacks;
};

// Each answers 0 or an error number (ENOENT, EBADF, EINVAL, ENODEV, EIO, EFAULT).
int MgmtOpen(const SignatureView& signature, uint64_t* handle);
// The same from the seam's plain signature record (name and vendor end at their first
// zero byte or at the end of their 32-byte fields).
int MgmtOpenDeclared(const VMK_MGMT_SIGNATURE* signature, uint64_t* handle);
int MgmtInvoke(uint64_t handle, uint64_t instance, uint64_t callbackId, void* const* parameters,
               uint32_t parameterCount);
int MgmtClose(uint64_t handle);
// Invokes made by this process since it started (any outcome); benchmarks count with it.
uint64_t MgmtInvokeCount();

// The interfaces the active host registers right now (one per loaded module).
std::vector<std::shared_ptr<KernelInterface>> RegisteredInterfaces();

// Settings of the active host, re-read only when host.json changed since the last call,
// so that per-register checks stay cheap. Defaults when no host is active.
HostSettings CurrentSettings();
// The same without a copy: the snapshot stays valid while the caller holds it.
std::shared_ptr<const HostSettings> SharedSettings();
// The same as this thread last loaded it: valid until this thread's next call of these
// functions (no copy, no reference count). `generation` (when given) receives a number that
// names this snapshot alone in the process (0 for the defaults), so a caller can keep what
// it derived from the snapshot as long as the number stays.
const HostSettings& SettingsNow(uint64_t* generation = nullptr);
// A fault knob of the active host (or of one of its functions), cached the same way.
int64_t CurrentFault(Host& host, std::string_view knob, const PciLocation* location = nullptr);

}  // namespace hostsim::kernel
