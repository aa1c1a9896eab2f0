// Callback 16 of the simulated tool kernel driver: reference counter, memory reads and
// writes by address, physical mappings, kernel delays, non-paged memory, kernel copies and
// the driver's own logging switch.
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "host/active_host.h"
#include "host/virtual_clock.h"
#include "kernel/mgmt_library.h"
#include "kernel/register_window.h"
#include "kernel/tool_driver.h"
#include "kernel/tool_driver_users.h"
#include "model/function.h"

namespace hostsim::kernel {

namespace {

// Data each function needs at least (bytes from offset 16).
uint32_t generalDataSize(uint64_t function) {
    switch (function) {
    case 5:
    case 36: return 4;
    case 13:
    case 14:
    case 15:
    case 39: return 16;
    case 19:
    case 20:
    case 21:
    case 37:
    case 48:
    case 49:
    case 50:
    case 51: return 24;
    case 25:
    case 26: return 40;
    case 38: return 32;
    case 54: return 1;
    default: return 0;  // not served
    }
}

uint32_t widthOf(uint64_t function, uint64_t first) { return 1u << (uint32_t)(function - first); }

// Reads `width` bytes at an address: a DMA block, or a register of a mapped BAR0.
bool readAt(Host& host, ToolMemory& memory, uint64_t address, uint32_t width, uint32_t* value) {
    *value = 0;
    if (uint8_t* p = memory.resolve(address, width)) {
        memcpy(value, p, width);
        return true;
    }
    uint32_t offset = 0;
    Function* f = FunctionAtPhysical(host, memory.translate(address), &offset);
    return f != nullptr && ReadBar0Sized(*f, offset, width, value);
}

bool writeAt(Host& host, ToolMemory& memory, uint64_t address, uint32_t width, uint32_t value) {
    if (uint8_t* p = memory.resolve(address, width)) {
        memcpy(p, &value, width);
        return true;
    }
    uint32_t offset = 0;
    Function* f = FunctionAtPhysical(host, memory.translate(address), &offset);
    return f != nullptr && WriteBar0Sized(*f, offset, width, value);
}

std::atomic<uint64_t> g_kernelDelays{0};

void kernelDelay(Host& host, uint32_t microseconds) {
    g_kernelDelays.fetch_add(1, std::memory_order_relaxed);
    if (SettingsNow().timeMode == "virtual") {
        // The active host's clock stays mapped for the process (a wait polls with many short
        // delays); another host's is mapped for the one delay.
        VirtualClock* active = activeHostDir() == host.dir() ? activeVirtualClock() : nullptr;
        if (active != nullptr) {
            active->advance((uint64_t)microseconds * 1000ull);
        } else {
            VirtualClock(host.dir()).advance((uint64_t)microseconds * 1000ull);
        }
        return;
    }
    usleep(microseconds);
}

}  // namespace

void ToolDriverInterface::serveGeneral(Host& host, uint64_t connection, ToolRequest& r) {
    const uint64_t fn = r.Function;
    const uint32_t need = generalDataSize(fn);
    if (need == 0 || !ToolHasData(r, need)) {
        return;
    }
    switch (fn) {
    case 5: ToolPut32(r, 16, (uint32_t)CountOtherToolUsers(host, connection)); return;
    case 13:
    case 14:
    case 15: {
        uint32_t value = 0;
        readAt(host, memory_, ToolGet64(r, 24), widthOf(fn, 13), &value);
        const uint32_t width = widthOf(fn, 13);
        if (width == 1) {
            ToolPut8(r, 16, (uint8_t)value);
        } else if (width == 2) {
            ToolPut16(r, 16, (uint16_t)value);
        } else {
            ToolPut32(r, 16, value);
        }
        return;
    }
    case 19:
    case 20:
    case 21: {
        const uint32_t width = widthOf(fn, 19);
        const uint32_t value = width == 1 ? ToolGet8(r, 32) : width == 2 ? ToolGet16(r, 32) : ToolGet32(r, 32);
        ToolPut8(r, 16, writeAt(host, memory_, ToolGet64(r, 24), width, value) ? 1 : 0);
        return;
    }
    case 25: {
        const uint64_t physical = ToolGet64(r, 32);
        uint32_t length = ToolGet32(r, 40);
        const bool registers = FunctionAtPhysical(host, physical, nullptr) != nullptr;
        const uint64_t user = memory_.map(physical, &length, connection, registers);
        ToolPut64(r, 24, user);
        ToolPut32(r, 40, user != 0 ? length : 0);
        ToolPut32(r, 16, user != 0 ? kToolStatusOk : kToolStatusFailed);
        return;
    }
    case 26: ToolPut32(r, 16, memory_.unmap(ToolGet64(r, 24)) ? kToolStatusOk : kToolStatusFailed); return;
    case 36: kernelDelay(host, ToolGet32(r, 16)); return;
    case 37: ToolPut64(r, 16, memory_.physicalOf(ToolGet64(r, 24))); return;
    case 38: {
        uint64_t physical = 0;
        void* user = memory_.allocate(ToolGet32(r, 24), ToolGet32(r, 28), connection, 0, &physical);
        ToolPut64(r, 16, (uint64_t)(uintptr_t)user);
        ToolPut64(r, 32, user != nullptr ? physical : 0);
        return;
    }
    case 39: memory_.release(ToolGet64(r, 16), 0, 0, 0); return;
    case 48: {
        const uint64_t address = ToolGet64(r, 24);
        const uint64_t length = ToolGet64(r, 32);
        uint8_t* p = memory_.resolve(address, length);
        if (p == nullptr) {
            ToolPut64(r, 24, 0);
            return;
        }
        memset(p, (int)(ToolGet32(r, 16) & 0xFF), (size_t)length);
        return;
    }
    case 49:
    case 50:
    case 51: {
        const uint64_t source = ToolGet64(r, 16);
        const uint64_t destination = ToolGet64(r, 24);
        const uint64_t length = ToolGet64(r, 32);
        // Kernel sides must lie inside one block of this driver; user sides are the
        // caller's own memory.
        const uint8_t* from =
            fn == 51 ? reinterpret_cast<const uint8_t*>((uintptr_t)source) : memory_.resolve(source, length);
        uint8_t* to =
            fn == 49 ? reinterpret_cast<uint8_t*>((uintptr_t)destination) : memory_.resolve(destination, length);
        if (from == nullptr || to == nullptr) {
            ToolPut64(r, 24, 0);
            return;
        }
        memmove(to, from, (size_t)length);
        return;
    }
    case 54: logging_ = ToolGet8(r, 16) != 0; return;
    default: return;
    }
}

uint64_t ToolKernelDelayCount() { return g_kernelDelays.load(std::memory_order_relaxed); }

}  // namespace hostsim::kernel
