// A device's shadow RAM as words held by the test, for tests on a device record with no
// adapter behind it: the record's word slots read and write gShadowRam (a word past its end
// answers the device error) and count the writes in gWrites.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/vem_device.h"
#include "messages/vem_messages.h"

namespace shadowram {

inline std::vector<uint16_t> gShadowRam;
inline uint32_t gWrites = 0;

inline VEM_STATUS ReadWord(VEM_DEVICE*, uint32_t offset, uint16_t* value) {
    if (offset >= gShadowRam.size()) {
        return VEM_DEVICE_ERROR;
    }
    *value = gShadowRam[offset];
    return VEM_SUCCESS;
}

inline VEM_STATUS WriteWord(VEM_DEVICE*, uint32_t offset, uint16_t value) {
    if (offset >= gShadowRam.size()) {
        return VEM_DEVICE_ERROR;
    }
    gShadowRam[offset] = value;
    ++gWrites;
    return VEM_SUCCESS;
}

// Points the record's shadow-RAM word slots at the words.
inline void UseShadowRamWords(VEM_DEVICE* device) {
    device->KfoFunctions.VemFuncReadEeprom16 = ReadWord;
    device->KfoFunctions.VemFuncWriteEeprom16 = WriteWord;
}

}  // namespace shadowram
