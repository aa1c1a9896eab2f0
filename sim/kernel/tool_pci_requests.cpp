// Callback 17 of the simulated tool kernel driver: the host's PCI functions and their
// configuration space (all 4 KB, the extended space included).
#include <cstring>

#include "kernel/tool_driver.h"
#include "model/function.h"

namespace hostsim::kernel {

namespace {

constexpr uint32_t kStatus = 16;
constexpr uint32_t kLocation = 24;
constexpr uint32_t kIndex = 40;
constexpr uint32_t kListCount = 20;
constexpr uint32_t kListEntries = 24;
constexpr uint32_t kListCapacity = (kToolRequestSize - kListEntries) / sizeof(ToolLocation);
constexpr uint32_t kConfigDwordsMax = 64;

uint32_t pciDataSize(uint64_t function) {
    switch (function) {
    case 1: return 2;
    case 2: return 4088;
    case 3: return 288;
    case 4:
    case 5: return 32;
    case 6: return 40;
    case 7: return 24;
    default: return 0;
    }
}

ToolLocation wireLocation(const PciLocation& loc) {
    ToolLocation w{};
    w.Bus = loc.bus;
    w.DeviceFunction = (uint8_t)((loc.device & 0x1F) | (loc.function << 5));
    w.Segment = (uint8_t)loc.segment;
    return w;
}

Function* functionAt(Host& host, const PciLocation& loc) {
    // Locations carry an 8-bit segment; the host's are compared the same way.
    for (Function* f : host.functions()) {
        const PciLocation& l = f->description().location;
        if ((l.segment & 0xFF) == loc.segment && l.bus == loc.bus && l.device == loc.device &&
            l.function == loc.function) {
            return f;
        }
    }
    return nullptr;
}

}  // namespace

void ToolDriverInterface::servePci(Host& host, ToolRequest& r) {
    const uint64_t fn = r.Function;
    const uint32_t need = pciDataSize(fn);
    if (need == 0 || !ToolHasData(r, need)) {
        return;
    }
    if (fn == 1) {
        ToolPut16(r, 16, (uint16_t)host.functions().size());
        return;
    }
    if (fn == 2) {
        const uint32_t asked = ToolGet16(r, kListCount);
        const std::vector<Function*> all = host.functions();
        uint32_t written = 0;
        for (Function* f : all) {
            if (written >= asked || written >= kListCapacity) {
                break;
            }
            const ToolLocation w = wireLocation(f->description().location);
            memcpy(reinterpret_cast<uint8_t*>(&r) + kListEntries + written * sizeof(w), &w, sizeof(w));
            ++written;
        }
        ToolPut16(r, kListCount, (uint16_t)std::min<size_t>(all.size(), kListCapacity));
        ToolPut32(r, kStatus, kToolStatusOk);
        return;
    }

    Function* f = functionAt(host, ToolGetLocation(r, kLocation));
    if (f == nullptr) {
        if (fn == 4) {
            ToolPut32(r, 44, 0xFFFFFFFF);
        }
        ToolPut32(r, kStatus, kToolStatusNoDevice);
        return;
    }
    switch (fn) {
    case 3: {
        const uint32_t count = ToolGet32(r, kIndex);
        if (count == 0 || count > kConfigDwordsMax) {
            ToolPut32(r, kStatus, kToolStatusBadParameter);
            return;
        }
        uint8_t space[kConfigDwordsMax * 4] = {};
        const bool ok = f->readConfig(0, space, count * 4);
        memcpy(reinterpret_cast<uint8_t*>(&r) + 44, space, sizeof(space));
        ToolPut32(r, kStatus, ok ? kToolStatusOk : kToolStatusFailed);
        return;
    }
    case 4: {
        const uint32_t index = ToolGet32(r, kIndex);
        uint32_t value = 0xFFFFFFFF;
        const bool ok = index < kConfigSpaceSize / 4 && f->readConfig(index * 4, &value, 4);
        ToolPut32(r, 44, ok ? value : 0xFFFFFFFF);
        ToolPut32(r, kStatus, ok ? kToolStatusOk : kToolStatusBadParameter);
        return;
    }
    case 5: {
        const uint32_t index = ToolGet32(r, kIndex);
        const bool ok = index < kConfigSpaceSize / 4 && f->writeConfig32(index * 4, ToolGet32(r, 44));
        ToolPut32(r, kStatus, ok ? kToolStatusOk : kToolStatusBadParameter);
        return;
    }
    case 6: {
        // Only the bytes whose bit is set in the byte-enable mask are written.
        const uint32_t index = ToolGet32(r, kIndex);
        const uint8_t mask = ToolGet8(r, 44);
        const uint32_t value = ToolGet32(r, 48);
        bool ok = index < kConfigSpaceSize / 4;
        for (uint32_t b = 0; ok && b < 4; ++b) {
            if ((mask & (1u << b)) != 0) {
                const uint8_t byte = (uint8_t)(value >> (8 * b));
                ok = f->writeConfig(index * 4 + b, &byte, 1);
            }
        }
        ToolPut32(r, kStatus, ok ? kToolStatusOk : kToolStatusBadParameter);
        return;
    }
    case 7: ToolPut32(r, kStatus, kToolStatusOk); return;
    default: return;
    }
}

}  // namespace hostsim::kernel
