// Flash parts: the table of known serial and parallel flash parts with their geometry and
// command opcodes, the flash information an adapter record keeps, the bit-banged SPI bus that
// identification and the serial flash access share, identification of the fitted part, and
// the optional external part table read from "fparts.txt" in the working directory.
//
// The adapter modules fill the SPI register description and the access hooks of the flash
// information during bring-up, then call _KorDetectFlash (serial flash) or
// _KorGetFlashIdAndSize followed by _KorLookupFlashPart and _KorApplyFlashPart (parallel flash,
// or an id the module learned another way).
//
// Single-threaded use: the external table and the shared record of external matches are
// process-wide and unguarded.
#pragma once

#include <cstdint>

#include "kor_adapter_records.h"
#include "kor_types.h"

struct KorAdapter;

// ---- Part records -----------------------------------------------------------------------
// Write strategies of a part.
constexpr uint32_t KOR_FLASH_STRATEGY_PAGE = 0;       // 256-byte pages, program opcode 0x02
constexpr uint32_t KOR_FLASH_STRATEGY_WORD_AAI = 1;   // word programming with address increment
constexpr uint32_t KOR_FLASH_STRATEGY_PROTECTED = 2;  // cannot be programmed over the SPI bus

// Ids with a fixed meaning. The generic part stands for any unknown part; the two protected
// ids are applied directly by modules whose flash is locked by the adapter's firmware.
constexpr uint16_t KOR_FLASH_ID_GENERIC = 0xFDFD;
constexpr uint16_t KOR_FLASH_ID_PROTECTED = 0xFAFA;
constexpr uint16_t KOR_FLASH_ID_PROTECTED_40G = 0xFEFE;

// Number of rows of the built-in table (row 0 is the generic part).
constexpr uint32_t KOR_FLASH_PART_COUNT = 67;

// KOR_FLASH_PART and KOR_FLASH_INFO (the flash information inside the adapter record) are
// declared with the other records the adapter record embeds.

// The built-in table, searched from row 0.
extern const KOR_FLASH_PART KOR_FLASH_PART_TABLE[KOR_FLASH_PART_COUNT];

// One row of the external table: the fields of KOR_FLASH_PART with the name held in place.
constexpr uint32_t KOR_EXTERNAL_FLASH_NAME_SIZE = 52;   // array size of the name
constexpr uint32_t KOR_EXTERNAL_FLASH_NAME_WIDTH = 49;  // characters taken from the file
struct KOR_EXTERNAL_FLASH_PART {
    uint16_t JedecId;
    uint32_t Size;
    uint32_t SectorSize;
    uint32_t BlockSize;
    char Name[KOR_EXTERNAL_FLASH_NAME_SIZE];
    uint32_t WriteStrategy;
    uint8_t ChipEraseOpcode;
    uint8_t SectorEraseOpcode;
    uint8_t BlockEraseOpcode;
    uint8_t ReadOpcode;
    uint8_t ProgramOpcode;
    uint16_t WriteEnableOpcodes;
    uint8_t Unprotect;
};

// Name of the external table file, relative to the working directory.
constexpr const char* KOR_EXTERNAL_FLASH_TABLE_FILE = "fparts.txt";
// Fields of one part line of that file.
constexpr int KOR_EXTERNAL_FLASH_FIELD_COUNT = 13;

// ---- Bit-banged SPI bus ------------------------------------------------------------------
// The access hooks of the flash information (nothing when unset): the module takes and gives
// back its hardware access to the flash pins there. The request answers 0 (also without a
// hook) or the status of a refused request: the caller then stops without touching the pins
// and without the release.
KOR_STATUS _KorFlashRunPreAccess(KorAdapter* adapter);
void _KorFlashRunPostAccess(KorAdapter* adapter);
// The adapter is used directly, without handle validation; register access goes through the
// public 32-bit register operations and their results are not checked.
void _KorSpiRaiseClock(KorAdapter* adapter);  // clock bit set, then 1 us
void _KorSpiLowerClock(KorAdapter* adapter);  // clock bit cleared, then 1 us
// Level 1 deselects (sets the chip-select bit), 0 selects; other levels write the register back.
void _KorSpiSetChipSelect(KorAdapter* adapter, uint32_t level);
void _KorSpiSetDataOut(KorAdapter* adapter, uint8_t bit);
uint8_t _KorSpiReadDataIn(KorAdapter* adapter);  // 0 or 1
uint8_t _KorSpiReadBit(KorAdapter* adapter);     // raise, lower, then sample
void _KorSpiWriteBit(KorAdapter* adapter, uint8_t bit);
void _KorSpiWriteByte(KorAdapter* adapter, uint8_t value);  // most significant bit first
// Receives one byte, most significant bit first. The first byte after a command has its top
// bit sampled before any clock (`firstAfterCommand`).
uint8_t _KorSpiReadByte(KorAdapter* adapter, bool firstAfterCommand);

// ---- Identification and the part table ------------------------------------------------------
// Size of a parallel part by its id, 0 (and a debug line) when unknown.
uint32_t _KorGetParallelFlashSize(uint16_t jedecId);
// Parallel identification through the adapter's byte-wide flash operations; 0 (also for an
// unknown id, size 0), 1 when an out argument is missing.
KOR_STATUS _KorGetFlashIdAndSize(KorAdapter* adapter, uint32_t* size, uint16_t* jedecId);
// Identification with 0x9F. True when a known part answered: `part`, its id and the size (the
// table size, else the one the capacity code gives). False otherwise: the generic part, the raw
// answer as id and size 0.
bool _KorSpiReadJedecId(KorAdapter* adapter, uint32_t* size, uint16_t* jedecId, const KOR_FLASH_PART** part);
// Identification with 0x90, 0xAB and 0x15 in that order. True when one found a known part (its
// table size unchanged as the size); false with the first plausible raw answer as id, if any.
bool _KorSpiReadLegacyId(KorAdapter* adapter, uint32_t* size, uint16_t* jedecId, const KOR_FLASH_PART** part);
// Built-in table first, then the external table. Not found: false, the id becomes 0xFDFD and the
// part is the generic row. An external match is handed out as one shared record that the next
// external match overwrites.
bool _KorLookupFlashPart(uint16_t* jedecId, const KOR_FLASH_PART** part);
// Copies the part into the adapter's flash information with `size` as its size and marks it
// applied; clears the part's block protection when its unprotect flag is set. 0, or 1 for a
// missing adapter or part.
KOR_STATUS _KorApplyFlashPart(KorAdapter* adapter, const KOR_FLASH_PART* part, uint32_t size);
// For a part with the unprotect flag: the adapter's SerialFlashWriteStatusRegister operation
// with 1 when filled, then 10 ms.
void _KorUnprotectSerialFlash(KorAdapter* adapter);
// Serial identification and application of the part: 0, or 0xC86A200D "Flash does not exist"
// (a plausible raw id is still stored as the flash id).
KOR_STATUS _KorDetectFlash(KorAdapter* adapter);

// ---- External part table -------------------------------------------------------------------
// Loads "fparts.txt" (replacing a table loaded before): 0, the reader's status, or 0xC86A0002
// when the table cannot be allocated.
KOR_STATUS KorEnableExternalFlashTable();
// Reads the part lines of "fparts.txt". Without `rows` it counts the good lines; with `rows`,
// *rowCount is the capacity. *rowCount comes back as the number of good lines read (so far, on
// an error). 0; 1 for a missing count, a strategy above 2 or an unprotect above 1; 0xC86A1011
// for a malformed line (or more good lines than the capacity); 0xC86A1012 when the file
// cannot be opened.
KOR_STATUS _KorReadExternalFlashTable(KOR_EXTERNAL_FLASH_PART* rows, uint32_t* rowCount);
// Frees the external table; its row count becomes 0.
void KorDisableExternalFlashTable();
// Rows of the loaded external table (0 when none).
uint32_t KorGetExternalFlashTableCount();
