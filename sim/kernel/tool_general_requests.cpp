// Callback 16 of the simulated tool kernel driver: reference counter, memory reads and
// writes by address, physical mappings, kernel delays, non-paged memory, kernel copies and
// the driver's own logging switch.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#include "host/active_host.h"
#include "host/virtual_clock.h"
#include "kernel/config_window.h"
#include "kernel/firmware_memory.h"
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

// Reads `width` bytes at an address: a DMA block or mapped memory, configuration bytes of a
// mapped configuration window, or a register of a mapped BAR0.
bool readAt(Host& host, ToolMemory& memory, uint64_t address, uint32_t width, uint32_t* value) {
    *value = 0;
    if (uint8_t* p = memory.resolve(address, width)) {
        memcpy(value, p, width);
        return true;
    }
    if (std::optional<uint64_t> physical = memory.configWindowAt(address, width)) {
        return ReadConfigWindow(host, *physical, value, width);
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
    if (std::optional<uint64_t> physical = memory.configWindowAt(address, width)) {
        return WriteConfigWindow(host, *physical, &value, width);
    }
    uint32_t offset = 0;
    Function* f = FunctionAtPhysical(host, memory.translate(address), &offset);
    return f != nullptr && WriteBar0Sized(*f, offset, width, value);
}

// The kernel side of a copy: `length` bytes inside one block or memory mapping, or inside
// one mapping of the configuration window (its function's configuration bytes).
bool kernelRead(Host& host, ToolMemory& memory, uint64_t address, void* data, uint64_t length) {
    if (const uint8_t* p = memory.resolve(address, length)) {
        memmove(data, p, (size_t)length);
        return true;
    }
    std::optional<uint64_t> physical = memory.configWindowAt(address, length);
    return physical && ReadConfigWindow(host, *physical, data, (size_t)length);
}

bool kernelWrite(Host& host, ToolMemory& memory, uint64_t address, const void* data, uint64_t length) {
    if (uint8_t* p = memory.resolve(address, length)) {
        memmove(p, data, (size_t)length);
        return true;
    }
    std::optional<uint64_t> physical = memory.configWindowAt(address, length);
    return physical && WriteConfigWindow(host, *physical, data, (size_t)length);
}

// What a map of `physical` stands for, and where the range it starts in ends (0: nowhere
// in particular).
MappedRange rangeAt(Host& host, uint64_t physical, uint64_t* end) {
    *end = 0;
    if (FunctionAtPhysical(host, physical, nullptr) != nullptr) {
        return MappedRange::Registers;
    }
    if (InConfigWindow(physical, 0)) {
        *end = kConfigWindowBase + kConfigWindowSize;
        return MappedRange::ConfigWindow;
    }
    *end = FirmwareRegionEnd(physical);
    return MappedRange::Memory;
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
        // A map that starts in the configuration window or in firmware memory ends with it;
        // firmware memory comes filled with the firmware's tables.
        uint64_t end = 0;
        const MappedRange range = rangeAt(host, physical, &end);
        if (end != 0 && length > end - physical) {
            length = (uint32_t)(end - physical);
        }
        const uint64_t user = memory_.map(physical, &length, connection, range);
        if (user != 0 && range == MappedRange::Memory && end != 0) {
            ReadFirmwareMemory(host, physical, reinterpret_cast<void*>((uintptr_t)user), length);
        }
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
        // Kernel sides must lie inside one block or mapping of this driver; user sides are
        // the caller's own memory.
        bool ok = false;
        if (fn == 49) {
            ok = kernelRead(host, memory_, source, reinterpret_cast<void*>((uintptr_t)destination), length);
        } else if (fn == 51) {
            ok = kernelWrite(host, memory_, destination, reinterpret_cast<const void*>((uintptr_t)source), length);
        } else if (const uint8_t* from = memory_.resolve(source, length)) {
            ok = kernelWrite(host, memory_, destination, from, length);
        } else if (length <= kToolMaxBlock) {
            std::vector<uint8_t> bytes((size_t)length);
            ok = kernelRead(host, memory_, source, bytes.data(), length) &&
                 kernelWrite(host, memory_, destination, bytes.data(), length);
        }
        if (!ok) {
            ToolPut64(r, 24, 0);
        }
        return;
    }
    case 54: logging_ = ToolGet8(r, 16) != 0; return;
    default: return;
    }
}

uint64_t ToolKernelDelayCount() { return g_kernelDelays.load(std::memory_order_relaxed); }

}  // namespace hostsim::kernel
