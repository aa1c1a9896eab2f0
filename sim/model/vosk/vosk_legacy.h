// The oldest gigabit parts of the simulator (gqd, gqe, gqa, gqf/gqg, gqb, gqh): what each
// device id adds to the generation table's row. Their registers differ from the later parts'
// in these places:
//   CTRL 0x0000 has a duplicate at 0x0004 (reads give CTRL; on gqf/gqg, shared types 6 and 8,
//     a write with bit 26 resets the MAC as one to CTRL does; elsewhere it changes nothing);
//   the I/O BAR is there, but the platform's port I/O never reaches these registers;
//   EECD has no auto-read flag: on gqa and gqf bit 9 tells a 256-word (8 address bits) from a
//     64-word Microwire part; on gqb and gqh bit 13 tells SPI (set) from Microwire and bit 10
//     the larger address (SPI 16 bits, Microwire 8); gqd and gqe show no size bit (64 words)
//     and need no EEPROM grant;
//   the SPI parts hold their size in word 0x12 bits 12..10 (words = 1 << (field + 7));
//   gqd's copper part reaches its PHY through management pins on CTRL (vosk_mdio_pins.h):
//     bit 20 data, 21 clock, 24 and 25 their directions; CTRL_EXT bit 4 is the PHY's reset
//     line when bit 8 makes it an output (low holds the PHY in reset, its release powers the
//     PHY on again);
//   gqd's fibre part (TBI) reads CTRL bit 19 set while no signal is received (the wire's
//     knobs, vosk_link.h, give the signal; the fibre and SerDes siblings of gqf are served by
//     the wire as fibre and SerDes ports).
// Knob: mdio_all_ones (flag: the management pins read all ones, as with no PHY).
#pragma once

#include <cstdint>

#include "model/vosk/vosk_identity.h"

namespace hostsim::vosk {

enum class LegacyMedia { Copper, Fiber, Serdes };

struct LegacyPart {
    uint16_t deviceId;
    LegacyMedia media;
    bool ctrlDuplicateResets;  // a reset written to 0x0004 resets the MAC
    bool mdioPins;             // the PHY is reached through CTRL's management pins
    bool eepromGrant;          // EEPROM pins reach the chip only while EECD grants them
    bool eecdKindBits;         // EECD bits 13 and 10 give the EEPROM's kind and address size
};

constexpr uint32_t kRegCtrlDuplicate = 0x00004;
constexpr uint32_t kCtrlMdioData = 1u << 20;
constexpr uint32_t kCtrlMdioClock = 1u << 21;
constexpr uint32_t kCtrlMdioDataOut = 1u << 24;
constexpr uint32_t kCtrlMdioClockOut = 1u << 25;
constexpr uint32_t kCtrlExtPhyResetLine = 1u << 4;
constexpr uint32_t kCtrlExtPhyResetOut = 1u << 8;
constexpr uint32_t kEecdMicrowireLarge = 1u << 9;
constexpr uint32_t kEecdAddressLarge = 1u << 10;
constexpr uint32_t kEecdKindSpi = 1u << 13;
constexpr uint32_t kLegacySpiSizeShift = 10;

// The part of a legacy device id (nullptr: not a legacy part).
const LegacyPart* legacyPartOf(uint16_t deviceId);
// Whether a generation is one of the legacy ones (shared MAC types 2 to 12).
bool legacyGeneration(const GenerationInfo& generation);
// What EECD shows beside the pins: the EEPROM's kind and size bits.
uint32_t legacyEecdBits(const LegacyPart& part, NvmKind kind, uint32_t addressBits);
// Word 0x12 of a legacy SPI part of `words` words.
uint16_t legacySpiSizeWord(uint32_t words);

}  // namespace hostsim::vosk
