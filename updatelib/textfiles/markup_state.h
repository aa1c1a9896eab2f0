// Process-wide state and internal steps of the keyword-table engine.
#pragma once

#include <cstdint>
#include <cstdio>

#include "list/vem_list.h"
#include "vem_markup.h"

struct VEM_MARKUP_STATE {
    uint32_t Mode;
    const char* CommentMarker;
    const char* KeywordDelimiters;
    const char* ValueDelimiters;
    bool MessagesFlag;
    VEM_MARKUP_VERSION FileVersion;
    bool VersionPass;
    VEM_MARKUP_VERSION MessagesVersion;
    bool MessagesVersionPass;
    VEM_LIST Stack;          // items point at tables; the first is the root, the last the current section
    uint32_t LineCounter;    // lines read by the current parse
    char Delimiter;          // the delimiter noted last (header end detection)
    uint32_t LastValueType;  // value type of the row handled last
    char ConfigWord[VEM_MARKUP_WORD_SIZE];  // word buffer of modes 1 and 2
    char NvmMapWord[VEM_MARKUP_WORD_SIZE];  // word buffer of mode 3
    char XmlWord[VEM_MARKUP_WORD_SIZE];     // word buffer of mode 4
    char Keyword[VEM_MARKUP_WORD_SIZE];     // keyword as trimmed
    char RawKeyword[VEM_MARKUP_WORD_SIZE];  // keyword as read, for stepping back over it
};

extern VEM_MARKUP_STATE gVemMarkup;

// Keyword text of a row ("" for rows without one).
const char* _VemMarkupKeyword(const VEM_MARKUP_ENTRY* row);
// The table on top of the section stack, or NULL.
VEM_MARKUP_ENTRY* _VemMarkupTop();
VEM_STATUS _VemMarkupPush(VEM_MARKUP_ENTRY* table);
VEM_STATUS _VemMarkupPop();
// Removes entries from the top of a section stack until `item` is on top. 0, or the failing
// removal's status.
VEM_STATUS _VemMarkupAddressRemoveItems(VEM_LIST* stack, VEM_LIST_ITEM* item);
// The current mode's file version and version-pass flag.
VEM_MARKUP_VERSION _VemMarkupCheckedVersion();
bool _VemMarkupInVersionPass();
void _VemMarkupSetFound(VEM_MARKUP_ENTRY* row, uint8_t value);
void _VemMarkupSetValueGiven(VEM_MARKUP_ENTRY* row, uint8_t value);

void _VemSetMarkupMode(uint32_t mode);
// Matching in the table on top of the stack (modes 1 to 4). 0 with the row, 134 with the
// fallback row, 130 when nothing matches, or the status of a section open or close.
VEM_STATUS _VemMatchMarkupInSection(const char* word, VEM_MARKUP_ENTRY** row, bool* enteredHeader);
VEM_STATUS _VemHandleCloseSection(VEM_MARKUP_ENTRY* table);
VEM_STATUS _VemCheckKeywordVersion(const VEM_MARKUP_ENTRY* row);
void _VemCheckRequiredKeywords(const VEM_MARKUP_ENTRY* table, const VEM_MARKUP_ENTRY* row);

// Stores a trimmed value for the row by its value type (modes 1 to 3).
VEM_STATUS _VemProcessMarkupWord(VEM_MARKUP_ENTRY* row, const char* value);
// Traces the row and calls its handler. 101 for a missing row.
VEM_STATUS _VemProcessMarkupRecord(VEM_MARKUP_ENTRY* row);
// Converts a text by value type into the row's target; shared by every mode.
VEM_STATUS _VemMarkupStoreNumber(VEM_MARKUP_ENTRY* row, const char* value);

// The readers of the modes.
VEM_STATUS _VemParseConfigFile(FILE* file);
VEM_STATUS _VemAnalyzeNvmMapFile(FILE* file, VEM_MARKUP_ENTRY** row);
VEM_STATUS _VemAnalyzeXmlFile(FILE* file, VEM_MARKUP_ENTRY** row);
VEM_STATUS _VemAnalyzeXmlFileNew(FILE* file);
bool _VemIsXmlSectionEnd(const char* name, const char* tag);
