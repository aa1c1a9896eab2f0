// Register scripts as text: the line format, its parser and the node's list of script lines.
// Parsing touches no device; running the lines is brun_register_script_run.cpp.
//
// A line is "command memory-type offset value [word mask]" with hexadecimal numbers, or
// "delay microseconds" in decimal. Lines whose first character is a line feed, a carriage
// return, a blank or "#" are skipped. Lines are read in pieces of at most 255 characters, and
// every piece counts as a line.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"

namespace {

constexpr uint32_t BRUN_SCRIPT_WORD = 9;  // eight characters and the terminator
constexpr uint32_t BRUN_ALL_BITS = 0xFFFFFFFF;

struct BRUN_SCRIPT_NAME {
    const char* Name;
    uint32_t Value;
};

constexpr BRUN_SCRIPT_NAME BRUN_SCRIPT_COMMANDS[] = {
    {"read", BRUN_SCRIPT_READ},
    {"compare", BRUN_SCRIPT_COMPARE},
    {"write", BRUN_SCRIPT_WRITE},
};

constexpr BRUN_SCRIPT_NAME BRUN_SCRIPT_MEMORY_TYPES[] = {
    {"csr", BRUN_MEMORY_CSR},     {"phy", BRUN_MEMORY_PHY}, {"fifo", BRUN_MEMORY_FIFO}, {"eeprom", BRUN_MEMORY_EEPROM},
    {"flash", BRUN_MEMORY_FLASH}, {"pci", BRUN_MEMORY_PCI}, {"msix", BRUN_MEMORY_MSIX},
};

constexpr const char* BRUN_MEMORY_TYPE_NAMES[] = {"CSR", "PHY", "FIFO", "EEPROM", "FLASH", "PCI", "MSIX"};

template <size_t N>
uint32_t _BrunLookUpName(const BRUN_SCRIPT_NAME (&table)[N], const char* word) {
    for (const BRUN_SCRIPT_NAME& entry : table) {
        if (strcmp(entry.Name, word) == 0) {
            return entry.Value;
        }
    }
    return 0;
}

// The leading decimal digits of a word; reading stops at the first other character.
uint32_t _BrunDecimalWord(const char* word) {
    uint64_t value = 0;
    for (const char* c = word; *c >= '0' && *c <= '9'; c++) {
        value = value * 10 + (uint32_t)(*c - '0');
        if (value > 0xFFFFFFFFu) {
            return 0xFFFFFFFFu;
        }
    }
    return (uint32_t)value;
}

bool _BrunIsSkippedLine(const char* line) {
    return line[0] == '\n' || line[0] == '\r' || line[0] == ' ' || line[0] == '#';
}

// One line's step, or 0xC86B8016 with its message.
KOR_STATUS _BrunParseScriptLine(BRUN_ADAPTER_NODE* node, const char* text, uint32_t lineNumber) {
    char command[BRUN_SCRIPT_WORD] = {};
    char memoryType[BRUN_SCRIPT_WORD] = {};
    char unusedWord[BRUN_SCRIPT_WORD] = {};
    unsigned int offset = 0;
    unsigned int value = 0;
    unsigned int mask = BRUN_ALL_BITS;
    const int fields =
        KorScanFormattedString(text, "%8s %8s %x %x %8s %x", command, memoryType, &offset, &value, unusedWord, &mask);
    switch (fields) {
    case 0:
    case 1: return BRUN_STATUS_SCRIPT_SYNTAX_ERROR;
    case 2:
        if (strcmp(command, "delay") != 0) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "Unknown command '%s' at line %d\n", command, lineNumber);
            return BRUN_STATUS_SCRIPT_SYNTAX_ERROR;
        }
        return _BrunAddRegisterScriptLine(node, BRUN_SCRIPT_DELAY, BRUN_MEMORY_CSR, 0, _BrunDecimalWord(memoryType),
                                          BRUN_ALL_BITS, lineNumber);
    case 4: mask = BRUN_ALL_BITS; break;
    case 6: break;
    default:
        KorDebugPrint(BRUN_DEBUG_ERROR, "General syntax error at line %d: '%s'\n", lineNumber, text);
        return BRUN_STATUS_SCRIPT_SYNTAX_ERROR;
    }
    const uint32_t operation = _BrunLookUpName(BRUN_SCRIPT_COMMANDS, command);
    if (operation == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Unknown command '%s' at line %d\n", command, lineNumber);
        return BRUN_STATUS_SCRIPT_SYNTAX_ERROR;
    }
    const uint32_t type = _BrunLookUpName(BRUN_SCRIPT_MEMORY_TYPES, memoryType);
    if (type == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Unknown memory type '%s' at line %d\n", memoryType, lineNumber);
        return BRUN_STATUS_SCRIPT_SYNTAX_ERROR;
    }
    return _BrunAddRegisterScriptLine(node, operation, type, offset, value, mask, lineNumber);
}

bool _BrunReadFileLine(void* source, char* line, uint32_t size) {
    return fgets(line, (int)size, static_cast<FILE*>(source)) != nullptr;
}

struct BRUN_SCRIPT_TEXT {
    const char* Text;
    size_t Length;
    size_t Position;
};

// The fgets rule over a text in memory: at most size - 1 characters, through a line feed.
bool _BrunReadTextLine(void* source, char* line, uint32_t size) {
    auto* text = static_cast<BRUN_SCRIPT_TEXT*>(source);
    if (text->Position >= text->Length || size < 2) {
        return false;
    }
    uint32_t n = 0;
    while (n < size - 1 && text->Position < text->Length) {
        const char c = text->Text[text->Position++];
        line[n++] = c;
        if (c == '\n') {
            break;
        }
    }
    line[n] = '\0';
    return true;
}

}  // namespace

const char* _BrunGetMemoryTypeName(uint32_t memoryType) {
    return memoryType >= BRUN_MEMORY_CSR && memoryType <= BRUN_MEMORY_MSIX ? BRUN_MEMORY_TYPE_NAMES[memoryType - 1]
                                                                           : "Unknown";
}

KOR_STATUS _BrunAddRegisterScriptLine(BRUN_ADAPTER_NODE* node, uint32_t operation, uint32_t memoryType, uint32_t offset,
                                      uint32_t value, uint32_t mask, uint32_t lineNumber) {
    auto* line = static_cast<BRUN_SCRIPT_LINE*>(KOR_ALLOCATE(sizeof(BRUN_SCRIPT_LINE)));
    if (line == nullptr) {
        return KOR_RESOURCE_ALLOCATION_FAILED;
    }
    *line = {operation, memoryType, offset, value, mask, lineNumber, nullptr};
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Adding Line %3d) %d, %d, 0x%x, 0x%x, Mask 0x%x\n", lineNumber, operation,
                  memoryType, offset, value, mask);
    auto** tail = reinterpret_cast<BRUN_SCRIPT_LINE**>(&node->RegisterScript);
    while (*tail != nullptr) {
        tail = &(*tail)->Next;
    }
    *tail = line;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunFreeRegisterScript(BRUN_ADAPTER_NODE* node) {
    auto* line = static_cast<BRUN_SCRIPT_LINE*>(node->RegisterScript);
    while (line != nullptr) {
        BRUN_SCRIPT_LINE* next = line->Next;
        KOR_FREE(line);
        line = next;
    }
    node->RegisterScript = nullptr;
    return KOR_SUCCESS;
}

KOR_STATUS _BrunParseRegisterScriptLines(BRUN_ADAPTER_NODE* node, BRUN_SCRIPT_LINE_READER reader, void* source,
                                         uint32_t* line) {
    char text[BRUN_SCRIPT_LINE_BUFFER];
    uint32_t lineNumber = 0;
    while (reader(source, text, sizeof(text))) {
        lineNumber++;
        if (_BrunIsSkippedLine(text)) {
            continue;
        }
        const KOR_STATUS status = _BrunParseScriptLine(node, text, lineNumber);
        if (status != KOR_SUCCESS) {
            if (line != nullptr) {
                *line = lineNumber;
            }
            return status;
        }
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunParseRegisterScript(BRUN_ADAPTER_NODE* node, FILE* file, uint32_t* line) {
    return _BrunParseRegisterScriptLines(node, _BrunReadFileLine, file, line);
}

KOR_STATUS _BrunParseRegisterScriptText(BRUN_ADAPTER_NODE* node, const char* text, size_t length, uint32_t* line) {
    BRUN_SCRIPT_TEXT source = {text, length, 0};
    return _BrunParseRegisterScriptLines(node, _BrunReadTextLine, &source, line);
}

KOR_STATUS BrunLoadRegisterScript(BRUN_ADAPTER_NODE* node, const char* path, uint32_t* line) {
    if (node == nullptr || path == nullptr) {
        return KOR_SUCCESS;
    }
    FILE* file = KorOpenFile(path, "r");
    if (file == nullptr) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "Cannot open script file '%s'\n", path);
        return BRUN_STATUS_SCRIPT_SYNTAX_ERROR;
    }
    _BrunFreeRegisterScript(node);
    const KOR_STATUS status = _BrunParseRegisterScript(node, file, line);
    KorCloseFile(file);
    return status;
}
