// The image of the identification EEPROM beside an external PHY, as a user brings it to an
// update: kIdEepromSize bytes, erased (0xFF) but for a netlist-style identification at byte
// 0x20 (the netlist of vexa_netlist_image.h without its module header: length word, block
// position, map version, the 96-byte identifier block with the version).
#pragma once

#include <cstdint>
#include <vector>

#include "model/vexa/vexa_netlist_image.h"

namespace hostsim::vexa {

constexpr uint32_t kIdEepromIdentifierOffset = 0x20;

std::vector<uint8_t> buildIdEepromImage(const NetlistIdentity& identity);

}  // namespace hostsim::vexa
