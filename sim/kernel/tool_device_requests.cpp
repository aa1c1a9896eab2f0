// Callback 19 of the simulated tool kernel driver: per-device requests (in-use marks,
// memory resources, the driver version, DMA memory and register access).
#include <cstring>

#include "kernel/mgmt_library.h"
#include "kernel/register_window.h"
#include "kernel/tool_driver.h"
#include "kernel/tool_driver_users.h"
#include "model/function.h"

namespace hostsim::kernel {

namespace {

// Answers per-device requests in place: fields are read from the caller's record at fixed byte
// offsets and results are put back into the same record. serveDevice checks the data size against
// deviceDataSize, then switches on the function number. Requests that carry a location find their
// function through functionAt; register requests go through registerTarget and then the sized BAR0
// access. Memory from function 10 belongs to the connection that asked for it.
constexpr uint32_t kResources = 40;
constexpr uint32_t kResourceCount = 6;
constexpr uint32_t kKernelDevice = 112;
constexpr uint32_t kVersionLength = 32;

// The data size each function number needs; 0 marks a number that is not served, for which
// serveDevice leaves the record alone. Function 3, for example, uses bytes 16 up to 120, where its
// device pointer ends: 104 bytes.
uint32_t deviceDataSize(uint64_t function) {
    switch (function) {
    case 1:
    case 2:
    case 13:
    case 14:
    case 15: return 24;
    case 3:
    case 4: return 104;
    case 9:
    case 11:
    case 19:
    case 20:
    case 21: return 32;
    case 10: return 40;
    default: return 0;
    }
}

Function* functionAt(Host& host, const PciLocation& loc) {
    for (Function* f : host.functions()) {
        const PciLocation& l = f->description().location;
        // The host's segment is cut to its low 8 bits for the comparison, so segment 0x101 is
        // found under 1. The first match in the host's order is returned.
        if ((l.segment & 0xFF) == loc.segment && l.bus == loc.bus && l.device == loc.device &&
            l.function == loc.function) {
            return f;
        }
    }
    return nullptr;
}

// The memory and I/O resources of a function, read from its BARs: a 64-bit memory BAR
// takes the next BAR as its high half; empty BARs give nothing.
uint32_t readResources(Function& f, uint32_t types[kResourceCount], uint64_t addresses[kResourceCount]) {
    uint32_t n = 0;
    for (uint32_t bar = 0; bar < 6 && n < kResourceCount; ++bar) {
        const uint32_t low = f.readConfig32(0x10 + 4 * bar);
        // All ones is treated like an empty BAR.
        if (low == 0 || low == 0xFFFFFFFF) {
            continue;
        }
        // Bit 0 marks an I/O BAR, whose two lowest bits are not part of the address.
        if ((low & 1) != 0) {
            types[n] = kResourceIo;
            addresses[n++] = low & ~3u;
            continue;
        }
        uint64_t address = low & ~0xFu;
        // Type 2 in bits 1 and 2 means a 64-bit BAR: 0xF000000C followed by 1 gives the single
        // address 0x1F0000000. The extra step of bar keeps the high half from being read as a BAR
        // of its own; the last BAR has no partner to take.
        if (((low >> 1) & 3) == 2 && bar < 5) {
            address |= (uint64_t)f.readConfig32(0x10 + 4 * (bar + 1)) << 32;
            ++bar;
        }
        types[n] = kResourceMemory;
        addresses[n++] = address;
    }
    return n;
}

// The function and BAR0 offset behind a register address (a mapped address or a
// physical one), checked against the kernel device pointer the caller names.
Function* registerTarget(Host& host, ToolMemory& memory, uint64_t address, uint64_t device, uint32_t* offset) {
    Function* f = FunctionAtPhysical(host, memory.translate(address), offset);
    // A device of 0 skips the comparison; any other value must be the pointer of the very function
    // the address falls in.
    if (f == nullptr || (device != 0 && KernelDevicePointer(f->description().location) != device)) {
        return nullptr;
    }
    return f;
}

}  // namespace

void ToolDriverInterface::serveDevice(Host& host, uint64_t connection, ToolRequest& r) {
    const uint64_t fn = r.Function;
    const uint32_t need = deviceDataSize(fn);
    if (need == 0 || !ToolHasData(r, need)) {
        return;
    }
    switch (fn) {
    case 1: {
        const PciLocation loc = ToolGetLocation(r, 16);
        ToolPut8(r, 32, functionAt(host, loc) != nullptr && DeviceInUseByOther(host, loc) ? 1 : 0);
        return;
    }
    case 2: {
        const PciLocation loc = ToolGetLocation(r, 16);
        Function* f = functionAt(host, loc);
        // The function's own location is passed on, with its whole segment, not the one from the
        // record.
        const bool ok = f != nullptr && MarkDeviceInUse(host, f->description().location, ToolGet8(r, 33) != 0);
        ToolPut8(r, 32, ok ? 1 : 0);
        return;
    }
    case 3: {
        Function* f = functionAt(host, ToolGetLocation(r, 24));
        if (f == nullptr) {
            ToolPut32(r, 16, kToolStatusNoDevice);
            return;
        }
        // Zeroed because all six entries are sent: those past the resources found go out with type
        // 0 and address 0.
        uint32_t types[kResourceCount] = {};
        uint64_t addresses[kResourceCount] = {};
        readResources(*f, types, addresses);
        for (uint32_t i = 0; i < kResourceCount; ++i) {
            // Entries are packed, a 4-byte type and then an 8-byte address: entry 0 sits at 40 and
            // 44, and the sixth ends at 112, where the device pointer begins.
            ToolPut32(r, kResources + 12 * i, types[i]);
            ToolPut64(r, kResources + 12 * i + 4, addresses[i]);
        }
        ToolPut64(r, kKernelDevice, KernelDevicePointer(f->description().location));
        ToolPut32(r, 16, kToolStatusOk);
        return;
    }
    case 4: {
        Function* f = functionAt(host, ToolGetLocation(r, 24));
        // Changes nothing: it only confirms that the location and the device pointer name the same
        // function.
        const bool ok = f != nullptr && KernelDevicePointer(f->description().location) == ToolGet64(r, kKernelDevice);
        ToolPut32(r, 16, ok ? kToolStatusOk : kToolStatusNoDevice);
        return;
    }
    case 9: {
        const std::string version = SharedSettings()->toolDriverVersion;
        // Zero-filled so that a shorter version is padded; a longer one is cut to 32 bytes, which
        // then fill the field with no terminator.
        uint8_t text[kVersionLength] = {};
        memcpy(text, version.data(), std::min<size_t>(version.size(), kVersionLength));
        memcpy(reinterpret_cast<uint8_t*>(&r) + 16, text, sizeof(text));
        return;
    }
    case 10: {
        const uint64_t device = ToolGet64(r, 16);
        // The device pointer must name a function of the host before anything is allocated.
        if (FunctionOfKernelDevice(host, device) == nullptr) {
            ToolPut64(r, 24, 0);
            return;
        }
        uint64_t physical = 0;
        // The connection is passed as the owner, so that disconnect can release by it what the
        // caller did not.
        void* user = memory_.allocate(ToolGet32(r, 32), ToolGet32(r, 36), connection, device, &physical);
        ToolPut64(r, 24, (uint64_t)(uintptr_t)user);
        ToolPut64(r, 40, user != nullptr ? physical : 0);
        return;
    }
    case 11: memory_.release(ToolGet64(r, 24), ToolGet64(r, 32), ToolGet32(r, 40), ToolGet64(r, 16)); return;
    case 13:
    case 14:
    case 15: {
        // Functions 13, 14 and 15 give widths 1, 2 and 4.
        const uint32_t width = 1u << (uint32_t)(fn - 13);
        uint32_t offset = 0;
        uint32_t value = 0;
        Function* f = registerTarget(host, memory_, ToolGet64(r, 24), ToolGet64(r, 32), &offset);
        if (f == nullptr || !ReadBar0Sized(*f, offset, width, &value)) {
            // Reset so that a failed read answers 0, whatever the call left in value.
            value = 0;
        }
        // Only the bytes of the width are put back; those after them stay as the caller sent them.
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
        const uint32_t width = 1u << (uint32_t)(fn - 19);
        const uint32_t value = width == 1 ? ToolGet8(r, 32) : width == 2 ? ToolGet16(r, 32) : ToolGet32(r, 32);
        uint32_t offset = 0;
        Function* f = registerTarget(host, memory_, ToolGet64(r, 24), ToolGet64(r, 40), &offset);
        // Unlike a read, a write reports its outcome: 1 only if the target was found and the write
        // succeeded.
        ToolPut8(r, 16, f != nullptr && WriteBar0Sized(*f, offset, width, value) ? 1 : 0);
        return;
    }
    default: return;
    }
}

}  // namespace hostsim::kernel
