// The identification EEPROM's image (see vexa_id_eeprom_image.h).
#include "model/vexa/vexa_id_eeprom_image.h"

#include <algorithm>

#include "model/vexa/vexa_id_eeprom.h"

namespace hostsim::vexa {

std::vector<uint8_t> buildIdEepromImage(const NetlistIdentity& identity) {
    std::vector<uint8_t> image(kIdEepromSize, 0xFF);
    const std::vector<uint8_t> module = buildNetlistModule(identity);
    const size_t length =
        std::min<size_t>(module.size() - kNetlistModuleHeaderBytes, kIdEepromSize - kIdEepromIdentifierOffset);
    std::copy_n(module.begin() + kNetlistModuleHeaderBytes, length, image.begin() + kIdEepromIdentifierOffset);
    return image;
}

}  // namespace hostsim::vexa
