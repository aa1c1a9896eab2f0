// The EEPROM test of the register-access 10-gigabit generations (tqa to TQF_a) and its write
// test of the boot-agent word.
//
// The write test keeps the word's value in the record of words still to be put back
// (kor_kept_nvm_words.h) before it writes anything, and drops the record only once the word
// reads back as it was. A put-back that fails fails the test loudly and leaves the record:
// the next EEPROM test of the adapter puts the word back first (so does
// `_BrunParvoxPutBackKeptEepromWords`).
#pragma once

#include <cstdint>

#include "brun.h"
#include "brun_diagnostics.h"

// The word the write test rewrites.
constexpr uint32_t BRUN_PARVOX_EEPROM_WRITE_TEST_WORD = 0x30;

// Slot 36 (tqa to TQF_a): the checksum, the size word, the configuration signature of word 0
// and the EEPROM-present bit of the EEPROM/flash control register, then on a shadow RAM the
// write test. 0, 0xC86B8006 or 0x486B7019.
KOR_STATUS _BrunParvoxTestEeprom(BRUN_ADAPTER_NODE* node);
// Writes 0xDEAD to the boot-agent word with the checksum, reads it back and puts the word's
// value back. 0 or 0xC86B8006 (also when the put-back fails, or a word an earlier test left
// could not be put back first).
KOR_STATUS _BrunParvoxTestEepromWrite(BRUN_ADAPTER_NODE* node);
// Puts back every word a test of this adapter kept and could not put back: writes the kept
// value, updates the checksum and reads the word back. 0 when nothing was owed or all is back;
// else the first failure (the words not put back stay kept). `restored` (may be null) counts
// the words put back.
KOR_STATUS _BrunParvoxPutBackKeptEepromWords(BRUN_ADAPTER_NODE* node, uint32_t* restored);
// Installs slot 36 on tqa to TQF_a.
void _BrunParvoxInstallEepromTest(BRUN_ADAPTER_NODE* node);
