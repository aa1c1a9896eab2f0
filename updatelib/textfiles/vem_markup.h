// The keyword-table engine: the one parser of every text file of the update library.
//
// A file is described by a static table of VEM_MARKUP_ENTRY rows; section rows point to the
// table of a nested section, so a file is a tree of sections. The engine splits lines and
// words, matches keywords, converts and stores values, checks versions, required and
// duplicate keywords and section nesting; the file readers supply tables and handlers.
// All engine state is process-wide: one parse at a time, handlers never start another.
#pragma once

#include <cstdint>
#include <cstdio>

#include "log/vem_result_codes.h"

// Row kinds.
constexpr uint32_t VEM_MARKUP_ANY = 0;  // fallback row for words no keyword row matches
constexpr uint32_t VEM_MARKUP_KEYWORD = 9;
constexpr uint32_t VEM_MARKUP_REFERENCE = 10;  // tag mode: Keyword is an opener table, Value the content table
constexpr uint32_t VEM_MARKUP_HEADER = 12;     // Value is the header table read from the opening line
constexpr uint32_t VEM_MARKUP_END = 15;

// Value types.
constexpr uint32_t VEM_VALUE_IGNORE = 1;
constexpr uint32_t VEM_VALUE_BOOLEAN = 2;
constexpr uint32_t VEM_VALUE_DEC32 = 3;
constexpr uint32_t VEM_VALUE_DEC16 = 4;
constexpr uint32_t VEM_VALUE_DEC8 = 5;
constexpr uint32_t VEM_VALUE_HEX32 = 6;
constexpr uint32_t VEM_VALUE_HEX16 = 7;
constexpr uint32_t VEM_VALUE_HEX8 = 8;
constexpr uint32_t VEM_VALUE_STRING = 9;
constexpr uint32_t VEM_VALUE_HANDLER = 10;
constexpr uint32_t VEM_VALUE_SECTION_BEGIN = 11;
constexpr uint32_t VEM_VALUE_SECTION_END = 13;
constexpr uint32_t VEM_VALUE_TAG_END = 14;
constexpr uint32_t VEM_VALUE_END = 15;

// Parse modes.
constexpr uint32_t VEM_PARSE_MESSAGES = 1;
constexpr uint32_t VEM_PARSE_CONFIG = 2;
constexpr uint32_t VEM_PARSE_NVM_MAP = 3;
constexpr uint32_t VEM_PARSE_XML = 4;
constexpr uint32_t VEM_PARSE_XML_TAGS = 5;

// Statuses of the text parsers.
constexpr VEM_STATUS VEM_MARKUP_VERSION_MISMATCH = 2;  // keyword outside its supported versions
constexpr VEM_STATUS VEM_MARKUP_UNKNOWN_KEYWORD = 130;
constexpr VEM_STATUS VEM_MARKUP_BAD_VALUE = 131;
constexpr VEM_STATUS VEM_MARKUP_END_OF_FILE = 132;
constexpr VEM_STATUS VEM_MARKUP_REQUIRED_MISSING = 133;
constexpr VEM_STATUS VEM_MARKUP_FALLBACK = 134;  // matching took the table's fallback row
constexpr VEM_STATUS VEM_MARKUP_COPY_FAILED = 137;

// Size of the word buffers, terminator included.
constexpr uint32_t VEM_MARKUP_WORD_SIZE = 8192;
// Longest Requires list, terminator excluded.
constexpr uint32_t VEM_MARKUP_REQUIRES_LENGTH = 63;

struct VEM_MARKUP_VERSION {
    uint32_t Major;
    uint32_t Minor;
    uint32_t Build;
};

// Open upper end of a supported range, and the "always required" / "never required" ranges.
constexpr VEM_MARKUP_VERSION VEM_MARKUP_VERSION_NONE = {0, 0, 0};
constexpr VEM_MARKUP_VERSION VEM_MARKUP_VERSION_OPEN = {999, 999, 999};

// Handler of a row: (address of the trimmed value text, 1, the row's Value), called after the
// value is stored; a section row whose table has a header is also called with (NULL, 0, NULL)
// when the section opens. A non-zero status ends the parse.
typedef VEM_STATUS (*VEM_MARKUP_HANDLER)(char** text, uint32_t count, void* value);

struct VEM_MARKUP_ENTRY {
    uint32_t Kind;
    const void* Keyword;  // the keyword text; in a reference row the opener table
    VEM_MARKUP_VERSION RequiredFrom;
    VEM_MARKUP_VERSION RequiredTo;
    VEM_MARKUP_VERSION SupportedFrom;
    VEM_MARKUP_VERSION SupportedTo;
    uint32_t ValueType;
    void* Value;         // value target; for a section row the section's table
    uint32_t ValueSize;  // size of a string target, terminator included
    uint8_t ValueRequired;
    const char* Requires;  // NULL or up to three keywords joined by ';'
    VEM_MARKUP_HANDLER Handler;
    // Run time, written by the engine.
    char* WordBuffer;
    uint8_t Found;
    uint8_t ValueGiven;
};

// Parses an open file against the root table. 0 when the whole file was read without error,
// else the first failing status. The caller opens and closes the file, resets the table's
// flags beforehand and runs the version pass where the file has one.
VEM_STATUS _VemParseMarkupFile(FILE* file, VEM_MARKUP_ENTRY* table, uint32_t mode);

// Clears Found and ValueGiven of every row of the table and of every nested table.
void _VemResetKeywordTable(VEM_MARKUP_ENTRY* table);
// Clears Found and ValueGiven of the rows of this table only.
void _VemClearKeywordTableFlags(VEM_MARKUP_ENTRY* table);

// The file version every version check outside the messages mode compares with.
void _VemSetMarkupFileVersion(uint32_t major, uint32_t minor, uint32_t build);
void _VemGetMarkupFileVersion(uint32_t* major, uint32_t* minor, uint32_t* build);
// set true: stores value as the version-pass flag and returns it; set false: returns the flag.
bool _VemMarkupVersionPass(bool set, bool value);

// The messages file's own version and version-pass flag, read by the checks in the
// messages mode, so that a messages file never disturbs a configuration file's version.
void _VemSetMessagesFileVersion(uint32_t major, uint32_t minor, uint32_t build);
void _VemGetMessagesFileVersion(uint32_t* major, uint32_t* minor, uint32_t* build);
bool _VemMessagesVersionPass(bool set, bool value);
// True while a messages file is parsed.
bool _VemIsMessagesParse();
