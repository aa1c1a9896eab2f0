// A simulated native base driver: the management interface "<driver>_DrvMgmtToKernel" with
// its four callbacks (16 register access and PCI data, 17 configuration and driver
// information, 18 device list, 19 NVM access), serving the host's functions bound to it.
//
// Answers, in the records' status fields: 0 success; for callback 19 the device model's
// answer (0, 4096 busy, or a negated error number); otherwise a negated error number:
// -EBADF for a device handle the driver does not own, -EINVAL for a bad command, length
// or offset, -EIO when the model refuses a register access. The NVM callback rejects a
// chunk length of 0 or above 4096 by answering 0 in the length field.
//
// Fault knob "fail_callback" (host-wide, or of one function): while it holds a callback id,
// invokes of that callback (for that function) are not delivered (the invoke fails, EIO).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "host/pci_location.h"
#include "kernel/kernel_interface.h"

namespace hostsim {
class Function;
class Host;
}  // namespace hostsim

namespace hostsim::kernel {

// The management interface name of a native driver ("parvoxn_ens" ->
// "parvoxn-ens_DrvMgmtToKernel"); "" for a name that is not one of the six.
std::string BaseDriverInterfaceName(const std::string& driver);

// The device handle a driver reports for a function (never 0).
uint64_t BaseDriverDeviceHandle(const PciLocation& location);

class BaseDriverInterface : public KernelInterface {
public:
    explicit BaseDriverInterface(std::string driver);

    std::string name() const override;
    std::string vendor() const override;
    uint32_t version() const override;
    std::vector<CallbackShape> callbacks() const override;
    bool available() const override;
    int invoke(uint64_t connection, uint64_t callbackId, void* const* parameters, uint32_t parameterCount) override;
    // A request of the device handle and callback that this thread's last delivered request
    // had is served at once while the host's change counter has not moved since (the driver
    // is still loaded, the function still powered, no knob fails the callback).
    int deliver(uint64_t connection, uint64_t callbackId, void* const* parameters, uint32_t parameterCount) override;

private:
    // deliver() when this thread's last delivered request does not stand for this one: the
    // checks of available() and invoke() made again, their answer kept when it passed.
    int deliverChecked(Host& host, uint64_t callbackId, void* const* parameters);
    // invoke() on `host`; *served names the function when the request passed every check.
    int invokeOn(Host& host, uint64_t callbackId, void* const* parameters, Function** served);

    // Whether the host's settings load the driver now, from the settings snapshot.
    bool loadedNow() const;

    std::string driver_;
    // A number no other interface object of the process has had (for the answers kept per
    // thread, which must never be taken for another interface at a reused address).
    const uint64_t serial_;
    // available()'s last answer with the settings snapshot it came from.
    mutable std::atomic<uint64_t> loadedAnswer_{0};
};

}  // namespace hostsim::kernel
