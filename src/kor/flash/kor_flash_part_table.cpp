// The built-in table of flash parts, the lookup by id and the external part table. Row 0 is
// the generic part that stands for any part whose id is not listed; the first row with a
// matching id wins.
//
// Rows 43 to 46 carry a block size of 0x1000A on purpose: the block erase steps through the
// flash by that value. Row 59's name has two blanks before "Family".
#include <cstdio>
#include <cstring>

#include "kor_debug.h"
#include "kor_flash_parts.h"
#include "kor_os.h"
#include "kor_status.h"

// Columns: JEDEC id, size, sector size, block size, name, write strategy, chip-erase,
// sector-erase, block-erase, read and program opcodes, write-enable opcodes, unprotect.
const KOR_FLASH_PART KOR_FLASH_PART_TABLE[KOR_FLASH_PART_COUNT] = {
    {0xFDFD, 0, 0x1000, 0x10000, "Generic JEDEC Flash", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},           // 0
    {0x1F65, 0x10000, 0, 0x8000, "Atmel 25F512", 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0},                  // 1
    {0x1F60, 0x20000, 0, 0x8000, "Atmel 25F1024", 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0},                 // 2
    {0x1F63, 0x40000, 0, 0x10000, "Atmel 25F2048", 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0},                // 3
    {0x1F64, 0x80000, 0, 0x10000, "Atmel 25F4096", 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0},                // 4
    {0x1F66, 0, 0x1000, 0, "Atmel 25FS Family", 0, 0xC7, 0xD7, 0x00, 0x03, 0x02, 0x0006, 0},                   // 5
    {0x1F43, 0x40000, 0x1000, 0x10000, "Atmel 25DF021", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},           // 6
    {0x1F44, 0x80000, 0x1000, 0x10000, "Atmel 25DF041A", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},          // 7
    {0x1F45, 0x100000, 0x1000, 0x10000, "Atmel 26DF081", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},          // 8
    {0x1F46, 0x200000, 0x1000, 0x10000, "Atmel 26DF161", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},          // 9
    {0x1F47, 0x400000, 0x1000, 0x10000, "Atmel 26DF321", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},          // 10
    {0x1F27, 0x10000, 0, 0x8000, "Atmel 45DB321", 0, 0xC7, 0x50, 0x81, 0x03, 0x82, 0x0006, 0},                 // 11
    {0x1F85, 0x100000, 0x1000, 0x10000, "Adesto 25SF081", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},         // 12
    {0x1F87, 0x400000, 0x1000, 0x10000, "Adesto 25SF321", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},         // 13
    {0x9D7B, 0x10000, 0x1000, 0x8000, "PMC 25LV512", 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0},              // 14
    {0x9D7C, 0x20000, 0x1000, 0x8000, "PMC 25LV010", 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0},              // 15
    {0x9D7D, 0x40000, 0x1000, 0x10000, "PMC 25LV020", 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0},             // 16
    {0x9D7E, 0x80000, 0x1000, 0x10000, "PMC 25LV040", 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0},             // 17
    {0x9D13, 0x100000, 0x1000, 0x10000, "PMC 25LV080", 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0},            // 18
    {0x9D14, 0x200000, 0x1000, 0x10000, "PMC 25LV016", 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0},            // 19
    {0xC220, 0, 0x100, 0x10000, "MX 25L Family", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},                  // 20
    {0xC224, 0x200000, 0x100, 0x10000, "MX 25L1633E", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},             // 21
    {0xC228, 0x400000, 0x100, 0x10000, "MX 25R3235F", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},             // 22
    {0xC223, 0, 0x1000, 0x10000, "MX 25V Family", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},                 // 23
    {0x2020, 0, 0, 0, "Numonyx M25P Family", 0, 0xC7, 0x00, 0x00, 0x0B, 0x02, 0x0006, 0},                      // 24
    {0x20FC, 0x10000, 0, 0x8000, "Numonyx M25P05", 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0},                // 25
    {0x20FD, 0x20000, 0, 0x8000, "Numonyx M25P10", 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0},                // 26
    {0x20FE, 0, 0, 0x10000, "Numonyx M25P", 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0},                       // 27
    {0x2040, 0, 0x100, 0x10000, "Numonyx M45PE Family", 0, 0x00, 0xDB, 0xD8, 0x0B, 0x02, 0x0006, 0},           // 28
    {0x2080, 0, 0x100, 0x10000, "Numonyx M25PE Family", 0, 0x00, 0xDB, 0xD8, 0x0B, 0x02, 0x0006, 0},           // 29
    {0x20FB, 0x200000, 0x1000, 0x10000, "Numonyx M25PE16", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 0},        // 30
    {0x2071, 0, 0x1000, 0x10000, "Numonyx M25PX Family", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 0},          // 31
    {0x20BA, 0x400000, 0x1000, 0x10000, "Numonyx N25Q032", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},        // 32
    {0x20BB, 0x800000, 0x1000, 0x10000, "Numonyx N25Q064A", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},       // 33
    {0xEF10, 0x20000, 0, 0x10000, "Winbond W25P10", 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0},               // 34
    {0xEF11, 0x40000, 0, 0x10000, "Winbond W25P20", 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0},               // 35
    {0xEF12, 0x80000, 0, 0x10000, "Winbond W25P40", 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0},               // 36
    {0xEF40, 0, 0x1000, 0x10000, "Winbond W25Q Family", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 0},           // 37
    {0xEF30, 0, 0x1000, 0x10000, "Winbond W25X Family", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 0},           // 38
    {0xEF70, 0, 0x1000, 0x10000, "Winbond W25Q128", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 0},               // 39
    {0x0102, 0x400000, 0x1000, 0x10000, "Spansion S25FL032P", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 0},     // 40
    {0x0120, 0x1000000, 0x100, 0x10000, "Spansion S25FL128S", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 0},     // 41
    {0x0140, 0x800000, 0x1000, 0x10000, "Spansion S25FL208K", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 0},     // 42
    {0xBF41, 0x200000, 0x1000, 0x1000A, "SST 25VF016B", 1, 0xC7, 0x20, 0xD8, 0x0B, 0xAD, 0x5006, 1},           // 43
    {0xBF4A, 0x400000, 0x1000, 0x1000A, "SST 25VF032B", 1, 0xC7, 0x20, 0xD8, 0x0B, 0xAD, 0x5006, 1},           // 44
    {0xBF8D, 0x80000, 0x1000, 0x1000A, "SST 25VF040B", 1, 0xC7, 0x20, 0xD8, 0x0B, 0xAD, 0x5006, 1},            // 45
    {0xBF8E, 0x100000, 0x1000, 0x1000A, "SST 25VF080B", 1, 0xC7, 0x20, 0xD8, 0x0B, 0xAD, 0x5006, 1},           // 46
    {0xBF80, 0x100000, 0x1000, 0x8000, "SST 25VF080", 1, 0x60, 0x20, 0x52, 0x00, 0xAF, 0x5006, 1},             // 47
    {0xBF44, 0x80000, 0x1000, 0x8000, "SST 25VF040", 1, 0x60, 0x20, 0x52, 0x0B, 0xAF, 0x5006, 1},              // 48
    {0xBF43, 0x40000, 0x1000, 0x8000, "SST 25VF020", 1, 0x60, 0x20, 0x52, 0x0B, 0xAF, 0x5006, 1},              // 49
    {0xBF49, 0x20000, 0x1000, 0x8000, "SST 25VF010", 1, 0x60, 0x20, 0x52, 0x0B, 0xAF, 0x5006, 1},              // 50
    {0x1F86, 0, 0, 0x10000, "Protected Atmel Flash", 2, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0},              // 51
    {0xBF86, 0, 0x1000, 0x8000, "Protected SST Flash", 2, 0x60, 0x20, 0x52, 0x03, 0x02, 0x5006, 1},            // 52
    {0xC286, 0, 0x1000, 0x10000, "Protected MX Flash", 2, 0x60, 0x20, 0x52, 0x03, 0x02, 0x5006, 0},            // 53
    {0x9D86, 0, 0x1000, 0x8000, "Protected PMC Flash", 2, 0xC7, 0xD7, 0xD8, 0x03, 0x02, 0x0006, 0},            // 54
    {0x2086, 0, 0x100, 0x10000, "Protected Numonyx Flash", 2, 0x00, 0xDB, 0xD8, 0x03, 0x02, 0x0006, 0},        // 55
    {0xBF00, 0, 0x1000, 0x8000, "Protected SST Flash", 2, 0x60, 0x20, 0x52, 0x03, 0x02, 0x5006, 1},            // 56
    {0x9D00, 0, 0x1000, 0x8000, "Protected PMC Flash", 2, 0xC7, 0xD7, 0xD8, 0x03, 0x02, 0x0006, 0},            // 57
    {0x2000, 0, 0x100, 0x10000, "Protected Numonyx Flash", 2, 0x00, 0xDB, 0xD8, 0x03, 0x02, 0x0006, 0},        // 58
    {0x1C30, 0, 0x1000, 0x10000, "EON EN25Q  Family", 2, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},             // 59
    {0x1C70, 0x200000, 0x1000, 0x10000, "EON EN25QH16 Flash", 2, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},     // 60
    {0xF832, 0x200000, 0x1000, 0x10000, "Fidelix FM25S16A", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},       // 61
    {0x3730, 0x80000, 0x1000, 0x10000, "Amic A25L040M", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},           // 62
    {0x8C30, 0x80000, 0x1000, 0x10000, "ESMT F25L04PA", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 0},           // 63
    {0xFAFA, 0, 0x1000, 0, "Protected Flash", 2, 0xC7, 0x20, 0x00, 0x03, 0x02, 0x0000, 0},                     // 64
    {0xFEFE, 0, 0x1000, 0, "40G Protected Flash", 2, 0xC7, 0x20, 0x00, 0x03, 0x02, 0x0000, 0},                 // 65
    {0xC840, 0x1000000, 0x1000, 0x10000, "GigaDevice GD25Q127C", 2, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},  // 66
};

static_assert(sizeof(KOR_FLASH_PART_TABLE) / sizeof(KOR_FLASH_PART_TABLE[0]) == KOR_FLASH_PART_COUNT,
              "the built-in table has one row per part");

// ---- Lookup and the external table ------------------------------------------------------------
namespace {

constexpr uint32_t KOR_FLASH_LOOKUP_CLASS = 0x80000;
constexpr uint32_t KOR_FLASH_TABLE_CLASS = 0x10000;
constexpr uint32_t KOR_FLASH_READER_CLASS = 0x880000;

// A part line: 13 comma-separated fields; the name takes up to 49 characters without a comma.
#define KOR_FLASH_NAME_WIDTH_TEXT "49"
#define KOR_FLASH_LINE_FORMAT "%x, %u, %u, %u, %" KOR_FLASH_NAME_WIDTH_TEXT "[^,], %u, %x, %x, %x, %x, %x, %x, %u"
static_assert(KOR_EXTERNAL_FLASH_NAME_WIDTH == 49, "the scan width of the name matches the name width");

// Longest line kept; the rest of a longer line is ignored like anything after the 13th field.
constexpr size_t KOR_FLASH_LINE_SIZE = 512;

// The loaded external table, its row count, and the record that external matches fill.
KOR_EXTERNAL_FLASH_PART* g_externalTable = nullptr;
uint32_t g_externalCount = 0;
KOR_FLASH_PART g_externalMatch = {};

// Reads one line into `line` (terminated); the remainder of an over-long line is consumed.
// False at the end of the file.
bool _KorFlashReadLine(FILE* stream, char* line, size_t size) {
    if (fgets(line, (int)size, stream) == nullptr) {
        return false;
    }
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] != '\n' && !feof(stream)) {
        int c;
        while ((c = fgetc(stream)) != EOF && c != '\n') {
        }
    }
    return true;
}

}  // namespace

bool _KorLookupFlashPart(uint16_t* jedecId, const KOR_FLASH_PART** part) {
    if (jedecId == nullptr || part == nullptr) {
        return false;
    }
    KorDebugPrint(KOR_FLASH_LOOKUP_CLASS, "Trying to find FlashID: 0x%04x\n", *jedecId);
    for (const KOR_FLASH_PART& row : KOR_FLASH_PART_TABLE) {
        if (row.JedecId == *jedecId) {
            *part = &row;
            return true;
        }
    }
    if (g_externalTable != nullptr) {
        for (uint32_t i = 0; i < g_externalCount; i++) {
            const KOR_EXTERNAL_FLASH_PART& row = g_externalTable[i];
            if (row.JedecId != *jedecId) {
                continue;
            }
            g_externalMatch.JedecId = row.JedecId;
            g_externalMatch.Size = row.Size;
            g_externalMatch.SectorSize = row.SectorSize;
            g_externalMatch.BlockSize = row.BlockSize;
            g_externalMatch.Name = row.Name;
            g_externalMatch.WriteStrategy = row.WriteStrategy;
            g_externalMatch.ChipEraseOpcode = row.ChipEraseOpcode;
            g_externalMatch.SectorEraseOpcode = row.SectorEraseOpcode;
            g_externalMatch.BlockEraseOpcode = row.BlockEraseOpcode;
            g_externalMatch.ReadOpcode = row.ReadOpcode;
            g_externalMatch.ProgramOpcode = row.ProgramOpcode;
            g_externalMatch.WriteEnableOpcodes = row.WriteEnableOpcodes;
            g_externalMatch.Unprotect = row.Unprotect;
            *part = &g_externalMatch;
            return true;
        }
    }
    KorDebugPrint(KOR_FLASH_LOOKUP_CLASS, "Flash ID not found, assuming generic flash\n");
    *jedecId = KOR_FLASH_ID_GENERIC;
    *part = &KOR_FLASH_PART_TABLE[0];
    return false;
}

KOR_STATUS _KorReadExternalFlashTable(KOR_EXTERNAL_FLASH_PART* rows, uint32_t* rowCount) {
    if (rowCount == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t capacity = rows != nullptr ? *rowCount : 0;
    FILE* stream = KorOpenFile(KOR_EXTERNAL_FLASH_TABLE_FILE, "rt");
    if (stream == nullptr) {
        KorDebugPrint(KOR_FLASH_READER_CLASS, "The file can not be open\n");
        *rowCount = 0;
        return KOR_FILE_DOES_NOT_EXIST;
    }

    KOR_STATUS status = KOR_SUCCESS;
    uint32_t good = 0;
    char line[KOR_FLASH_LINE_SIZE];
    for (int lineNumber = 1; _KorFlashReadLine(stream, line, sizeof(line)); lineNumber++) {
        if (line[0] == ';') {
            continue;
        }
        const char* text = line;
        while (*text == ' ' || *text == '\t') {
            text++;
        }
        if (*text == '\0' || *text == '\n' || *text == '\r') {
            continue;
        }

        unsigned int jedecId = 0, size = 0, sectorSize = 0, blockSize = 0, strategy = 0;
        unsigned int chipErase = 0, sectorErase = 0, blockErase = 0, readOpcode = 0, programOpcode = 0;
        unsigned int writeEnable = 0, unprotect = 0;
        char name[KOR_EXTERNAL_FLASH_NAME_WIDTH + 1] = {};
        int fields = KorScanFormattedString(text, KOR_FLASH_LINE_FORMAT, &jedecId, &size, &sectorSize, &blockSize, name,
                                            &strategy, &chipErase, &sectorErase, &blockErase, &readOpcode,
                                            &programOpcode, &writeEnable, &unprotect);
        if (fields != KOR_EXTERNAL_FLASH_FIELD_COUNT) {
            KorDebugPrint(KOR_FLASH_READER_CLASS,
                          "Error: In line %d of the txt file has been incorrectly read.\n"
                          "There are %d parameters have been read and should be read %d\n",
                          lineNumber, fields < 0 ? 0 : fields, KOR_EXTERNAL_FLASH_FIELD_COUNT);
            status = KOR_BAD_FLASH_TABLE_FILE;
            break;
        }
        if (strategy > KOR_FLASH_STRATEGY_PROTECTED) {
            KorDebugPrint(KOR_FLASH_READER_CLASS,
                          "Error: In line %u in the file the External Flash Table: Strategy.\n"
                          "%X Aborting table load\n",
                          (unsigned)lineNumber, strategy);
            status = KOR_INVALID_PARAMETER;
            break;
        }
        if (unprotect > 1) {
            KorDebugPrint(KOR_FLASH_READER_CLASS,
                          "Error: In line %d in txt file the External Flash Table:Unprotect is out of bounds.\n"
                          "%X Aborting table load\n",
                          lineNumber, unprotect);
            status = KOR_INVALID_PARAMETER;
            break;
        }
        // The id, the opcodes and the write-enable pair are stored in 16 and 8 bits: a wider value
        // would be cut silently into another part's description.
        if (jedecId > 0xFFFF || writeEnable > 0xFFFF || chipErase > 0xFF || sectorErase > 0xFF || blockErase > 0xFF ||
            readOpcode > 0xFF || programOpcode > 0xFF) {
            KorDebugPrint(KOR_FLASH_READER_CLASS, "Error: In line %d of the txt file a value does not fit its field.\n",
                          lineNumber);
            status = KOR_BAD_FLASH_TABLE_FILE;
            break;
        }
        if (rows != nullptr) {
            if (good >= capacity) {
                KorDebugPrint(KOR_FLASH_READER_CLASS,
                              "Error: The second function call has a larger number (%u) of good lines than "
                              "current (%u)\n",
                              good + 1, capacity);
                status = KOR_BAD_FLASH_TABLE_FILE;
                break;
            }
            KOR_EXTERNAL_FLASH_PART& row = rows[good];
            row.JedecId = (uint16_t)jedecId;
            row.Size = size;
            row.SectorSize = sectorSize;
            row.BlockSize = blockSize;
            KorStringCopySafe(row.Name, KOR_EXTERNAL_FLASH_NAME_WIDTH + 1, name, sizeof(name));
            row.WriteStrategy = strategy;
            row.ChipEraseOpcode = (uint8_t)chipErase;
            row.SectorEraseOpcode = (uint8_t)sectorErase;
            row.BlockEraseOpcode = (uint8_t)blockErase;
            row.ReadOpcode = (uint8_t)readOpcode;
            row.ProgramOpcode = (uint8_t)programOpcode;
            row.WriteEnableOpcodes = (uint16_t)writeEnable;
            row.Unprotect = unprotect != 0 ? 1 : 0;
        }
        good++;
    }
    KorCloseFile(stream);
    *rowCount = good;
    return status;
}

void KorDisableExternalFlashTable() {
    KOR_FREE(g_externalTable);
    g_externalTable = nullptr;
    g_externalCount = 0;
}

uint32_t KorGetExternalFlashTableCount() { return g_externalTable != nullptr ? g_externalCount : 0; }

KOR_STATUS KorEnableExternalFlashTable() {
    KorDebugPrint(KOR_FLASH_TABLE_CLASS, "Entering KorEnableExternalFlashTable\n");
    // A table loaded before is replaced, not leaked.
    KorDisableExternalFlashTable();
    uint32_t count = 0;
    KOR_STATUS status = _KorReadExternalFlashTable(nullptr, &count);
    g_externalCount = count;
    if (status == KOR_SUCCESS && count > 0) {
        KorDebugPrint(KOR_FLASH_TABLE_CLASS, "External Tables size is %d\n", (int)count);
        if (count <= UINT32_MAX / sizeof(KOR_EXTERNAL_FLASH_PART)) {
            g_externalTable = (KOR_EXTERNAL_FLASH_PART*)KOR_ALLOCATE(count * sizeof(KOR_EXTERNAL_FLASH_PART));
        }
        if (g_externalTable == nullptr) {
            g_externalCount = 0;
            status = KOR_NOT_ENOUGH_SPACE;
        } else {
            status = _KorReadExternalFlashTable(g_externalTable, &count);
            g_externalCount = count;
        }
    }
    KorDebugPrint(KOR_FLASH_TABLE_CLASS, "Exiting KorEnableExternalFlashTable\n");
    return status;
}
