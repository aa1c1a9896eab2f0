// The identification EEPROM beside the external PHY ("PHY ID NVM"): whole-image and byte
// reads and writes over the firmware's I2C commands to its link-topology node, with the
// write-protect pin of the node-type-8 part cleared around a write; and the GPIO pins of
// topology nodes that the write-protect signal is one of.
#pragma once

#include <cstdint>

#include "kor_adapter.h"

// One byte per I2C command, and the EEPROM's own write time after each.
constexpr uint8_t KOR_VEXA_ID_EEPROM_I2C_PARAMETERS = 0x11;
constexpr uint32_t KOR_VEXA_ID_EEPROM_BYTE_PAUSE_MS = 5;
// The I/O selector of the write-protect signal on the EEPROM's node.
constexpr uint8_t KOR_VEXA_ID_EEPROM_WP_SELECTOR = 11;

KOR_STATUS _KorVexaReadPhyIdNvmImage(KOR_ADAPTER_HANDLE handle, uint8_t* buffer, uint32_t length,
                                     KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorVexaWritePhyIdNvmImage(KOR_ADAPTER_HANDLE handle, const uint8_t* image, uint32_t length,
                                      KOR_PROGRESS_CALLBACK progress);
KOR_STATUS _KorVexaReadPhyIdNvm8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t* value);
KOR_STATUS _KorVexaWritePhyIdNvm8(KOR_ADAPTER_HANDLE handle, uint32_t offset, uint8_t value);

// The GPIO node and pin of the signal `selector` of the topology node `reference` (node type
// in bits 3:0 and context in bits 7:4 of `typeAndContext`). 0xC86A1035 when the firmware has
// no such pin (its answer 6 or 18), 0xC86A0A02 for another failure.
KOR_STATUS _KorVexaGetGpioNode(KOR_ADAPTER_HANDLE handle, uint16_t reference, uint8_t typeAndContext, uint8_t selector,
                               void* node, void* pin);
KOR_STATUS _KorVexaGetGpioPinValue(KOR_ADAPTER_HANDLE handle, uint32_t node, uint32_t pin, bool* value);
KOR_STATUS _KorVexaSetGpioPinValue(KOR_ADAPTER_HANDLE handle, uint32_t node, uint32_t pin, bool value);

// Installs the slots above (every adapter of the family).
void _KorVexaInstallIdEepromOperations(KorAdapter* adapter);
