// The 100-gigabit family's slots of transmit balancing, S-IOV mode and the per-cage maximum
// power (slots 10 to 15), and their steps.
#pragma once

#include "devices/orva_device.h"

// NVM feature-configuration records of the S-IOV mode; both hold the same value.
constexpr uint16_t ORVA_FEATURE_ID_SIOV_FIRST = 21;
constexpr uint16_t ORVA_FEATURE_ID_SIOV_SECOND = 25;
// Bit of the transmit-balancing TLV's first value word.
constexpr uint16_t ORVA_TX_BALANCING_ENABLED_BIT = 0x10;

// Transmit balancing.
ORVA_STATUS _OrvaVexaGetTxbalancing(ORVA_DEVICE* device);
ORVA_STATUS _OrvaVexaSetTxbalancing(ORVA_DEVICE* device, uint32_t state);
ORVA_STATUS _OrvaVexaValidateTxbalancingRequest(ORVA_DEVICE* device, uint32_t state);
ORVA_STATUS _OrvaVexaSwitchTxbalancingInDevice(ORVA_DEVICE* device, uint32_t state);
// Sets bit 0x10 of the TLV's first value word to that bit of `value`; the word's other bits
// and the TLV's other words stay.
ORVA_STATUS _OrvaVexaModifyTxbalancingTlv(ORVA_DEVICE* device, uint16_t value);

// S-IOV mode.
ORVA_STATUS _OrvaVexaGetSiovMode(ORVA_DEVICE* device);
ORVA_STATUS _OrvaVexaSetSiovMode(ORVA_DEVICE* device, uint32_t state);
ORVA_STATUS _OrvaVexaValidateSiovRequest(ORVA_DEVICE* device, uint32_t state);
// Writes both records; when the second write fails the first is written back to what it
// held, so the pair never disagrees because of the tool.
ORVA_STATUS _OrvaVexaSwitchSiovInDevice(ORVA_DEVICE* device, uint32_t state);

// Per-cage maximum power; `cage` is the 0-based cage index.
ORVA_STATUS _OrvaVexaGetMaxPowerData(ORVA_DEVICE* device);
ORVA_STATUS _OrvaVexaSetMaxPower(ORVA_DEVICE* device, const char* value, uint8_t cage);
// "%d.%d" with 0 or 5 after the point and a whole part of 0..32766 -> half watts; 0 or 1.
ORVA_STATUS _OrvaVexaTranslateMaxPowerValueToUint(const char* text, uint16_t* halfWatts);
// Word `word` of the active NVM bank, read from the flash; 0 or 3.
ORVA_STATUS _OrvaVexaReadNvmBank16(ORVA_DEVICE* device, uint32_t word, uint16_t* value);
