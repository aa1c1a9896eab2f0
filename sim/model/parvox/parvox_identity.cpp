// The device-id table, the generations and the register maps of the 10-gigabit family.
#include "model/parvox/parvox_identity.h"

#include "model/parvox/parvox_phy.h"

#include "kor_types.h"
#include "model/parvox/parvox_direct_flash.h"
#include "model/parvox/parvox_virtual_functions.h"

namespace hostsim::parvox {

namespace {

// Where a generation's table is kept apart from its devices: the capability offsets.
constexpr uint8_t kMsixAtTqa = 0x60;
constexpr uint8_t kMsixAt = 0x70;
constexpr uint8_t kMsixLate = 0xB0;
constexpr uint8_t kPcieAt = 0xA0;
constexpr uint8_t kPcieLate = 0x70;
constexpr uint16_t kSerialAt = 0x140;
constexpr uint16_t kSerialLate = 0x148;
// The tqa's flash window in memory BAR 1 (its MSI-X table moves to BAR 2).
constexpr uint32_t kTqaFlashWindow = 0x20000;

// Link status: bit 12 slot clock, bits 4-9 width, bits 0-3 speed (1 2.5 GT/s .. 4 16 GT/s).
constexpr uint16_t linkStatus(uint16_t speed, uint16_t width) { return (uint16_t)(0x1000 | width << 4 | speed); }

}  // namespace

const std::array<GenerationInfo, 8> kGenerations = {{
    // gen, name, mac, vf, adapter, map, window, MSI-X BAR, flash, MSI-X, PCIe, serial, link, vectors-1, VFs, words
    {Generation::Tqa, "tqa", 1, 0, 0x30001, 1, 0x20000, 2, kTqaFlashWindow, kMsixAtTqa, kPcieAt, kSerialAt,
     linkStatus(1, 8), 18, 0, 0x2000},
    {Generation::Tqb, "tqb", 2, 3, 0x30002, 1, 0x20000, 1, 0, kMsixAt, kPcieAt, kSerialAt, linkStatus(2, 8), 63, 64,
     0x2000},
    {Generation::Tqd, "Tqd", 4, 5, 0x30003, 2, 0x20000, 1, 0, kMsixAt, kPcieAt, kSerialAt, linkStatus(2, 8), 63, 64,
     0x800},  // the shadow RAM: one 4-KB bank of the flash
    {Generation::Tqe, "Tqe", 6, 9, 0x30004, 3, 0x40000, 1, 0, kMsixAt, kPcieAt, kSerialAt, linkStatus(3, 4), 63, 64,
     0x4000},
    {Generation::TqfX, "TQF_x", 7, 10, 0x30005, 4, 0x40000, 1, 0, kMsixAt, kPcieAt, kSerialAt, linkStatus(3, 4), 63, 64,
     0x4000},
    {Generation::TqfA, "TQF_a", 8, 11, 0x30006, 5, 0x40000, 1, 0, kMsixAt, kPcieAt, kSerialAt, linkStatus(3, 4), 63, 64,
     0x4000},
    {Generation::Tqk, "Tqk", 12, 13, 0x30007, 5, 0x100000, 1, 0, kMsixLate, kPcieLate, kSerialLate, linkStatus(4, 4),
     63, 64, 0x4000},
    {Generation::Vqh, "Vqh", 14, 15, 0x30008, 5, 0x100000, 1, 0, kMsixLate, kPcieLate, kSerialLate, linkStatus(4, 4),
     63, 64, 0x4000},
}};

const GenerationInfo& generationInfo(Generation generation) { return kGenerations[(size_t)generation]; }

const GenerationInfo* generationOfMacType(uint32_t macType) {
    for (const GenerationInfo& g : kGenerations) {
        if (g.macType == macType || (g.vfMacType != 0 && g.vfMacType == macType)) {
            return &g;
        }
    }
    return nullptr;
}

namespace {

struct IdRow {
    uint32_t macType;
    std::vector<uint16_t> ids;
};

// Device ids by shared-code MAC type (physical functions, then each generation's virtual
// functions after it).
const IdRow kIdRows[] = {
    {1, {0x10B6, 0x10C6, 0x10C7, 0x10C8, 0x10DB, 0x10DD, 0x10E1, 0x10EC, 0x10F1, 0x10F4, 0x1508, 0x150B}},
    {2,
     {0x10D8, 0x10F7, 0x10F8, 0x10F9, 0x10FA, 0x10FB, 0x10FC, 0x1507, 0x1514, 0x1517, 0x151C, 0x1529, 0x152A, 0x154A,
      0x154D, 0x1557, 0x1558, 0x155D, 0xF0C4}},
    {3, {0x10ED, 0x152E}},
    {4, {0x1512, 0x1528, 0x155C, 0x1560, 0xF0C2}},
    {5, {0x1515, 0x1530}},
    {6, {0x1562, 0x1563, 0x15D1, 0xF0C6}},
    {9, {0x1564, 0x1565}},
    {7, {0x15A7, 0x15AA, 0x15AB, 0x15AC, 0x15AD, 0x15AE, 0x15B0, 0xF0C7}},
    {10, {0x15A8, 0x15A9}},
    {8,
     {0x1306, 0x1307, 0x15C2, 0x15C3, 0x15C4, 0x15C6, 0x15C7, 0x15C8, 0x15CA, 0x15CC, 0x15CE, 0x15E4, 0x15E5, 0xF0C9}},
    {11, {0x15B4, 0x15C5}},
    {12, {0x57AC, 0x57AE, 0x57AF, 0x57B0, 0x57B1, 0x57B2}},
    {13, {0x57AD}},
    {14, {0x126A, 0x126C, 0x126D, 0x126E, 0x126F, 0x1271}},
    {15, {0x126B}},
};

const std::vector<DeviceIdentity>& builtTable() {
    static const std::vector<DeviceIdentity> table = [] {
        std::vector<DeviceIdentity> out;
        for (const IdRow& row : kIdRows) {
            const GenerationInfo* g = generationOfMacType(row.macType);
            for (uint16_t id : row.ids) {
                out.push_back({id, row.macType, g->registerMap, g->macType != row.macType, g});
            }
        }
        return out;
    }();
    return table;
}

// The registers and bits of the five maps (entries 8-15 are kept as the maps hold them).
const RegisterMap kMaps[5] = {
    {0x10010,   0x1001C,   0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148, 0x1, 0x2, 0x4, 0x1000000,
     0x2000000, 0x4000000, 0x11088, 0x1108C, 0x1,     0x2,     0x4,     0x8,     0x0, 0x0, 0x0, 0x28},
    {0x10010,   0x1001C,   0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148, 0x2, 0x4, 0x8, 0x2000000,
     0x4000000, 0x8000000, 0x11088, 0x1108C, 0x1,     0x2,     0x4,     0x8,     0x0, 0x0, 0x0, 0x28},
    {0x10010,   0x1001C,   0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148, 0x2,   0x4,   0x8,    0x2000000,
     0x4000000, 0x8000000, 0x11508, 0x11510, 0x4000,  0x200,   0x1000,  0x400,   0x800, 0x100, 0x2000, 0x15F5C},
    {0x10010,   0x1001C,   0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148, 0x2,   0x4,   0x8,    0x2000000,
     0x4000000, 0x8000000, 0x11508, 0x11510, 0x4000,  0x200,   0x1000,  0x400,   0x800, 0x100, 0x2000, 0x15F5C},
    {0x15FF8,   0x15F68,   0x15F64, 0x15F6C, 0x15FEC, 0x15F70, 0x15F78, 0x15F74, 0x2,   0x4,   0x8,    0x2000000,
     0x4000000, 0x8000000, 0x11508, 0x11510, 0x4000,  0x200,   0x1000,  0x400,   0x800, 0x100, 0x2000, 0x15F5C},
};

}  // namespace

const std::vector<DeviceIdentity>& deviceTable() { return builtTable(); }

std::optional<DeviceIdentity> identifyDevice(uint16_t deviceId) {
    for (const DeviceIdentity& d : builtTable()) {
        if (d.deviceId == deviceId) {
            return d;
        }
    }
    return std::nullopt;
}

uint32_t defaultPhyId(uint16_t deviceId) {
    constexpr uint32_t kTnxPhy = 0x00A19410;
    constexpr uint32_t kTqdPhy = 0x01540200;
    constexpr uint32_t kTqePhy = 0x01540220;
    auto d = identifyDevice(deviceId);
    if (!d) {
        return 0;
    }
    switch (d->generation->generation) {
    case Generation::Tqa: return deviceId == 0x10C8 ? kTnxPhy : 0;  // the copper part
    case Generation::Tqb: return deviceId == 0x151C ? kTnxPhy : 0;  // its copper part; the others take modules
    case Generation::Tqd: return kTqdPhy;
    case Generation::Tqe: return kTqePhy;
    case Generation::TqfX:
    case Generation::TqfA: return hasFlashPhy(deviceId) ? kFlashPhyId : 0;  // the copper parts
    default: return 0;  // optical modules, backplane, or a PHY behind the firmware
    }
}

const RegisterMap& registerMap(uint8_t map) { return kMaps[map >= 1 && map <= 5 ? map - 1 : 0]; }

void completeDescription(FunctionDescription& d) {
    char id[8];
    snprintf(id, sizeof(id), "0x%04X", d.deviceId);
    const std::string where = d.location.text() + ": ";
    if (d.vendorId != KOR_MAKER_VENDOR_ID) {
        throw HostError(where + "a 10-gigabit function has the maker's vendor id");
    }
    const auto identity = identifyDevice(d.deviceId);
    if (!identity) {
        throw HostError(where + "device id " + id + " is no 10-gigabit function");
    }
    // A virtual function's device id: only the functions a physical function's sriov_vfs makes
    // (parvox_virtual_functions.h).
    if (identity->virtualFunction && !madeByItsParent(d)) {
        throw HostError(where + "device id " + id + " is a virtual function's; a host is made of physical functions");
    }
    if (d.macType == 0) {
        d.macType = identity->macType;
    } else if (d.macType != identity->macType) {
        throw HostError(where + "device id " + id + " has MAC type " + std::to_string(identity->macType) + ", not " +
                        std::to_string(d.macType));
    }
    // tqb and Tqd carry their flash window in BAR0 after the registers.
    const auto direct = directFlashGeometry(identity->generation->generation);
    const uint32_t window = direct && direct->bar0Bytes != 0 ? direct->bar0Bytes : identity->generation->registerWindow;
    if (d.bar0Size == FunctionDescription{}.bar0Size) {
        d.bar0Size = window;
    } else if (d.bar0Size != window) {
        throw HostError(where + "the register window of device id " + id + " is " + std::to_string(window) +
                        " bytes, not " + std::to_string(d.bar0Size));
    }
}

}  // namespace hostsim::parvox
