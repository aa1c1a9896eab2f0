// The register maps and the device-id table of the 10-gigabit generations.
#include "parvox_register_maps.h"

#include <iterator>

namespace {

// Entries 2 and 8-15 are not read by this system; they keep the values the generations have.
constexpr parvox_register_map kMaps[PARVOX_REGISTER_MAP_COUNT] = {
    // 1: tqa, tqb, tqb VF (and ids no generation has)
    {{0x10010,   0x1001C,   0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148, 0x1, 0x2, 0x4, 0x1000000,
      0x2000000, 0x4000000, 0x11088, 0x1108C, 0x1,     0x2,     0x4,     0x8,     0x0, 0x0, 0x0, 0x28}},
    // 2: Tqd, Tqd VF
    {{0x10010,   0x1001C,   0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148, 0x2, 0x4, 0x8, 0x2000000,
      0x4000000, 0x8000000, 0x11088, 0x1108C, 0x1,     0x2,     0x4,     0x8,     0x0, 0x0, 0x0, 0x28}},
    // 3: Tqe, Tqe VF
    {{0x10010,   0x1001C,   0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148, 0x2,   0x4,   0x8,    0x2000000,
      0x4000000, 0x8000000, 0x11508, 0x11510, 0x4000,  0x200,   0x1000,  0x400,   0x800, 0x100, 0x2000, 0x15F5C}},
    // 4: TQF_x, TQF_x VF
    {{0x10010,   0x1001C,   0x10200, 0x10210, 0x10150, 0x10140, 0x10160, 0x10148, 0x2,   0x4,   0x8,    0x2000000,
      0x4000000, 0x8000000, 0x11508, 0x11510, 0x4000,  0x200,   0x1000,  0x400,   0x800, 0x100, 0x2000, 0x15F5C}},
    // 5: TQF_a, Tqk, Vqh and their VFs
    {{0x15FF8,   0x15F68,   0x15F64, 0x15F6C, 0x15FEC, 0x15F70, 0x15F78, 0x15F74, 0x2,   0x4,   0x8,    0x2000000,
      0x4000000, 0x8000000, 0x11508, 0x11510, 0x4000,  0x200,   0x1000,  0x400,   0x800, 0x100, 0x2000, 0x15F5C}},
};

constexpr parvox_device_id_entry kDeviceIds[] = {
    // tqa
    {0x10B6, PARVOX_MAC_TQA, 1},
    {0x10C6, PARVOX_MAC_TQA, 1},
    {0x10C7, PARVOX_MAC_TQA, 1},
    {0x10C8, PARVOX_MAC_TQA, 1},
    {0x10DB, PARVOX_MAC_TQA, 1},
    {0x10DD, PARVOX_MAC_TQA, 1},
    {0x10E1, PARVOX_MAC_TQA, 1},
    {0x10EC, PARVOX_MAC_TQA, 1},
    {0x10F1, PARVOX_MAC_TQA, 1},
    {0x10F4, PARVOX_MAC_TQA, 1},
    {0x1508, PARVOX_MAC_TQA, 1},
    {0x150B, PARVOX_MAC_TQA, 1},
    // tqb
    {0x10D8, PARVOX_MAC_TQB, 1},
    {0x10F7, PARVOX_MAC_TQB, 1},
    {0x10F8, PARVOX_MAC_TQB, 1},
    {0x10F9, PARVOX_MAC_TQB, 1},
    {0x10FA, PARVOX_MAC_TQB, 1},
    {0x10FB, PARVOX_MAC_TQB, 1},
    {0x10FC, PARVOX_MAC_TQB, 1},
    {0x1507, PARVOX_MAC_TQB, 1},
    {0x1514, PARVOX_MAC_TQB, 1},
    {0x1517, PARVOX_MAC_TQB, 1},
    {0x151C, PARVOX_MAC_TQB, 1},
    {0x1529, PARVOX_MAC_TQB, 1},
    {0x152A, PARVOX_MAC_TQB, 1},
    {0x154A, PARVOX_MAC_TQB, 1},
    {0x154D, PARVOX_MAC_TQB, 1},
    {0x1557, PARVOX_MAC_TQB, 1},
    {0x1558, PARVOX_MAC_TQB, 1},
    {0x155D, PARVOX_MAC_TQB, 1},
    {0xF0C4, PARVOX_MAC_TQB, 1},
    {0x10ED, PARVOX_MAC_TQB_VF, 1},
    {0x152E, PARVOX_MAC_TQB_VF, 1},
    // Tqd
    {0x1512, PARVOX_MAC_TQD, 2},
    {0x1528, PARVOX_MAC_TQD, 2},
    {0x155C, PARVOX_MAC_TQD, 2},
    {0x1560, PARVOX_MAC_TQD, 2},
    {0xF0C2, PARVOX_MAC_TQD, 2},
    {0x1515, PARVOX_MAC_TQD_VF, 2},
    {0x1530, PARVOX_MAC_TQD_VF, 2},
    // Tqe
    {0x1562, PARVOX_MAC_TQE, 3},
    {0x1563, PARVOX_MAC_TQE, 3},
    {0x15D1, PARVOX_MAC_TQE, 3},
    {0xF0C6, PARVOX_MAC_TQE, 3},
    {0x1564, PARVOX_MAC_TQE_VF, 3},
    {0x1565, PARVOX_MAC_TQE_VF, 3},
    // TQF_x
    {0x15A7, PARVOX_MAC_TQF_X, 4},
    {0x15AA, PARVOX_MAC_TQF_X, 4},
    {0x15AB, PARVOX_MAC_TQF_X, 4},
    {0x15AC, PARVOX_MAC_TQF_X, 4},
    {0x15AD, PARVOX_MAC_TQF_X, 4},
    {0x15AE, PARVOX_MAC_TQF_X, 4},
    {0x15B0, PARVOX_MAC_TQF_X, 4},
    {0xF0C7, PARVOX_MAC_TQF_X, 4},
    {0x15A8, PARVOX_MAC_TQF_X_VF, 4},
    {0x15A9, PARVOX_MAC_TQF_X_VF, 4},
    // TQF_a
    {0x1306, PARVOX_MAC_TQF_A, 5},
    {0x1307, PARVOX_MAC_TQF_A, 5},
    {0x15C2, PARVOX_MAC_TQF_A, 5},
    {0x15C3, PARVOX_MAC_TQF_A, 5},
    {0x15C4, PARVOX_MAC_TQF_A, 5},
    {0x15C6, PARVOX_MAC_TQF_A, 5},
    {0x15C7, PARVOX_MAC_TQF_A, 5},
    {0x15C8, PARVOX_MAC_TQF_A, 5},
    {0x15CA, PARVOX_MAC_TQF_A, 5},
    {0x15CC, PARVOX_MAC_TQF_A, 5},
    {0x15CE, PARVOX_MAC_TQF_A, 5},
    {0x15E4, PARVOX_MAC_TQF_A, 5},
    {0x15E5, PARVOX_MAC_TQF_A, 5},
    {0xF0C9, PARVOX_MAC_TQF_A, 5},
    {0x15B4, PARVOX_MAC_TQF_A_VF, 5},
    {0x15C5, PARVOX_MAC_TQF_A_VF, 5},
    // Tqk
    {0x57AC, PARVOX_MAC_TQK, 5},
    {0x57AE, PARVOX_MAC_TQK, 5},
    {0x57AF, PARVOX_MAC_TQK, 5},
    {0x57B0, PARVOX_MAC_TQK, 5},
    {0x57B1, PARVOX_MAC_TQK, 5},
    {0x57B2, PARVOX_MAC_TQK, 5},
    {0x57AD, PARVOX_MAC_TQK_VF, 5},
    // Vqh
    {0x126A, PARVOX_MAC_VQH, 5},
    {0x126C, PARVOX_MAC_VQH, 5},
    {0x126D, PARVOX_MAC_VQH, 5},
    {0x126E, PARVOX_MAC_VQH, 5},
    {0x126F, PARVOX_MAC_VQH, 5},
    {0x1271, PARVOX_MAC_VQH, 5},
    {0x126B, PARVOX_MAC_VQH_VF, 5},
};

}  // namespace

const parvox_register_map* parvox_register_map_number(uint32_t number) {
    return number >= 1 && number <= PARVOX_REGISTER_MAP_COUNT ? &kMaps[number - 1] : nullptr;
}

const parvox_device_id_entry* parvox_find_device_id(uint16_t device_id) {
    for (const parvox_device_id_entry& entry : kDeviceIds) {
        if (entry.device_id == device_id) {
            return &entry;
        }
    }
    return nullptr;
}

const parvox_device_id_entry* parvox_device_id_table(uint32_t* count) {
    if (count != nullptr) {
        *count = (uint32_t)std::size(kDeviceIds);
    }
    return kDeviceIds;
}
