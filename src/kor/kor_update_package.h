// The component table a dual-bank update hands to PrepareUpdate: per component (NVM, option
// ROM, netlist) the entry the firmware is to judge, the firmware's two answer bytes, and the
// package's device data. The update library fills it; the family module sends it.
#pragma once

#include <cstddef>
#include <cstdint>

// Slot order of the components in the table.
constexpr uint32_t KOR_PACKAGE_SLOT_NVM = 0;
constexpr uint32_t KOR_PACKAGE_SLOT_OPTION_ROM = 1;
constexpr uint32_t KOR_PACKAGE_SLOT_NETLIST = 2;
constexpr uint32_t KOR_PACKAGE_SLOTS = 3;

struct KOR_PACKAGE_COMPONENT {
    uint8_t* Entry;        // the component-table entry to send
    uint16_t EntryLength;  // bytes
    uint8_t Present;       // 1 when the entry is filled
};

struct KOR_PASS_COMPONENT_TABLE {
    KOR_PACKAGE_COMPONENT Component[KOR_PACKAGE_SLOTS];
    uint8_t Answer[KOR_PACKAGE_SLOTS][2];  // the firmware's response and response code
    uint8_t* PackageData;
    uint16_t PackageDataLength;
};
static_assert(sizeof(KOR_PASS_COMPONENT_TABLE) == 72, "the component table is 72 bytes");
static_assert(offsetof(KOR_PASS_COMPONENT_TABLE, Answer) == 48, "the answers follow the three slots");
