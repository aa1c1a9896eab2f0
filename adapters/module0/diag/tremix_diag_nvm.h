// The gigabit family's NVM tests: the EEPROM test (checksum, size word, configuration-word
// signatures, the EEPROM-present bit, and on the chipset-hub LAN parts a write test of a
// scratch word and the check of the platform flash's VSCC set-up), and the shadow-RAM test of
// the flash parts (word 0 changed, committed, followed in the flash, the active sector and the
// receive address, then put back).
//
// A test that changes an NVM word first keeps the word's value in a record of words still to
// be put back, keyed by the adapter's location; the record is dropped only once the word reads
// back as it was. A put-back that fails (a power cut, a refused write or commit) fails the
// test, and the record stays: `_BrunTremixRestorePendingNvmWords` puts such words back on a
// later open of the adapter (the NVM tests run it first).
#pragma once

#include <cstdint>

#include "brun.h"

// Statuses of these tests (their texts stand in the access layer's status registry).
constexpr KOR_STATUS BRUN_TREMIX_STATUS_FLASH_CONFIGURATION_ERROR = 0xC86B701E;
constexpr KOR_STATUS BRUN_TREMIX_STATUS_SHADOW_RAM_TEST_FAILED = 0xC86B8023;

// The VSCC read's answer when the register could not be read.
constexpr uint32_t BRUN_TREMIX_VSCC_UNREADABLE = 0xFFFFFFFF;

KOR_STATUS _BrunTremixTestEeprom(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunTremixCheckEepromConfiguration(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunTremixTestEepromWrite(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunTremixValidateFlashVscc(BRUN_ADAPTER_NODE* node);
uint32_t _BrunTremixReadVsccRegister(BRUN_ADAPTER_NODE* node);
KOR_STATUS _BrunGqabTestShadowRam(BRUN_ADAPTER_NODE* node);

// Puts back every word an NVM test of this adapter changed and could not put back: writes the
// kept value, commits it and reads it back. 0 when nothing was left or all is back; else the
// first failure (the words not put back stay recorded). `restored` (may be null) counts the
// words put back.
KOR_STATUS _BrunTremixRestorePendingNvmWords(BRUN_ADAPTER_NODE* node, uint32_t* restored);
// The number of words recorded for the adapter (for callers that report them).
uint32_t _BrunTremixPendingNvmWordCount(BRUN_ADAPTER_NODE* node);
