// The simulated tool kernel driver: the management interface "kor" (vendor text with one
// trailing blank), present while the host's settings say the module is loaded, with four
// callbacks taking one 4104-byte request each: 16 general (reference counter, mapping,
// kernel delay, non-paged memory, kernel copies, logging), 17 PCI configuration, 18
// interrupts, 19 per device (in-use marks, resources, version, DMA memory, registers).
//
// A request whose data size is smaller than its function needs, or an unknown function,
// is left as it came (the caller then reads its own preset). Results that the driver
// answers: 0 success; 1 a bad parameter; kToolStatusNoDevice a location or kernel device
// pointer that names no function of the host; kToolStatusFailed anything else that failed.
//
// Fault knobs (host-wide): "tool_fail_callback" = a callback id whose invokes are not
// delivered (EIO); "tool_connect_fail" = number of connects that are refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "host/pci_location.h"
#include "kernel/kernel_interface.h"
#include "kernel/records.h"
#include "kernel/tool_memory.h"

namespace hostsim {
class Function;
class Host;
}  // namespace hostsim

namespace hostsim::kernel {

constexpr uint32_t kToolStatusOk = 0;
constexpr uint32_t kToolStatusBadParameter = 1;
// Placeholder codes of the simulated driver for "no such device" and "request failed".
constexpr uint32_t kToolStatusNoDevice = 0xC86A4002;
constexpr uint32_t kToolStatusFailed = 0xC86A2017;

// Resource types of the resources request: 1 I/O, 2 memory.
constexpr uint32_t kResourceIo = 1;
constexpr uint32_t kResourceMemory = 2;

// The kernel device pointer the driver hands out for a function (never 0), and back.
uint64_t KernelDevicePointer(const PciLocation& location);
Function* FunctionOfKernelDevice(Host& host, uint64_t pointer);

class ToolDriverInterface : public KernelInterface {
public:
    // The one instance of the process (its memory and connections are the process's).
    static std::shared_ptr<ToolDriverInterface> shared();

    std::string name() const override;
    std::string vendor() const override;
    uint32_t version() const override;
    std::vector<CallbackShape> callbacks() const override;
    bool available() const override;
    int connect(uint64_t connection) override;
    void disconnect(uint64_t connection) override;
    int invoke(uint64_t connection, uint64_t callbackId, void* const* parameters, uint32_t parameterCount) override;

    ToolMemory& memory() { return memory_; }

    // Marks the hooked kernel-mode contexts of a function (by their register base) as
    // having seen an interrupt; answers how many were marked.
    int raiseInterrupt(const PciLocation& location);

    // Whether the driver's own logging is on (function 54).
    bool loggingEnabled() const { return logging_; }

    // ---- Request handlers (one file per callback) -------------------------------------
    void serveGeneral(Host& host, uint64_t connection, ToolRequest& request);
    void servePci(Host& host, ToolRequest& request);
    void serveInterrupts(ToolRequest& request, uint64_t connection);
    void serveDevice(Host& host, uint64_t connection, ToolRequest& request);

private:
    ToolMemory memory_;
    std::mutex mutex_;
    std::map<uint64_t, std::string> connections_;  // handle -> host folder
    std::map<uint64_t, uint64_t> hooks_;           // context address -> connection
    bool logging_ = false;
};

// Little-endian field access inside a request's record (offsets from the record start).
uint8_t ToolGet8(const ToolRequest& r, uint32_t offset);
uint16_t ToolGet16(const ToolRequest& r, uint32_t offset);
uint32_t ToolGet32(const ToolRequest& r, uint32_t offset);
uint64_t ToolGet64(const ToolRequest& r, uint32_t offset);
void ToolPut8(ToolRequest& r, uint32_t offset, uint8_t v);
void ToolPut16(ToolRequest& r, uint32_t offset, uint16_t v);
void ToolPut32(ToolRequest& r, uint32_t offset, uint32_t v);
void ToolPut64(ToolRequest& r, uint32_t offset, uint64_t v);
// The 16-byte location at `offset`.
PciLocation ToolGetLocation(const ToolRequest& r, uint32_t offset);
// Whether the request carries at least `dataSize` bytes of data for its function.
bool ToolHasData(const ToolRequest& r, uint32_t dataSize);

// The function whose BAR0 holds physical address `physical`, with the offset in BAR0.
Function* FunctionAtPhysical(Host& host, uint64_t physical, uint32_t* offset);
// Kernel delays the tool driver has served in this process (management calls that are no
// device access, for the benchmarks that count accesses).
uint64_t ToolKernelDelayCount();

}  // namespace hostsim::kernel
