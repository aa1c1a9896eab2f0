// Public interface of the console and command-line library: option tables and the
// command-line parser, value-syntax tests, string services, file and directory services,
// and the terminal console (colours, cursor, shadow screen, keys, hot keys, key macros and
// the break handler).
#pragma once

#include <dirent.h>

#include <cstdint>

#include "kor_types.h"

// ---- Statuses of the console library (facility 0xC) ----------------------------------
constexpr KOR_STATUS PIM_STATUS_INIT_FAILED = 0xC86C0002;   // "PIM library initialization failed"
constexpr KOR_STATUS PIM_STATUS_NO_KEYSTROKE = 0x486C0003;  // "No keystroke was read"
constexpr KOR_STATUS PIM_STATUS_KEY_UNRECOGNIZED = 0xC86C0004;
constexpr KOR_STATUS PIM_STATUS_BAD_BACKGROUND = 0xC86C0005;
constexpr KOR_STATUS PIM_STATUS_OUT_OF_RANGE = 0xC86C0006;  // "PIM Out of range error"
constexpr KOR_STATUS PIM_STATUS_UNSUPPORTED = 0xC86C0007;
constexpr KOR_STATUS PIM_STATUS_MENU_NOT_INITIALIZED = 0xC86C0008;
constexpr KOR_STATUS PIM_STATUS_ALLOCATION_FAILED = 0xC86C0009;
constexpr KOR_STATUS PIM_STATUS_DEVICE_ERROR = 0xC86C000A;
constexpr KOR_STATUS PIM_STATUS_PARSE_LIST_MALFORMED = 0xC86C1001;
constexpr KOR_STATUS PIM_STATUS_PARSE_CONFLICT = 0xC86C1002;
constexpr KOR_STATUS PIM_STATUS_PARSE_INVALID_OPTION = 0xC86C1003;
constexpr KOR_STATUS PIM_STATUS_PARSE_NO_PARAMETERS = 0xC86C1004;
constexpr KOR_STATUS PIM_STATUS_PARSE_DUPLICATE = 0xC86C1005;
constexpr KOR_STATUS PIM_STATUS_SCREEN_TOO_TALL = 0xC86C1006;
constexpr KOR_STATUS PIM_STATUS_SCREEN_TOO_WIDE = 0xC86C1007;
constexpr KOR_STATUS PIM_STATUS_USER_EXIT = 0x486C2000;  // "PIM user exit"

// Enters the texts of the statuses above into the status registry (idempotent). The
// parser and the console call it themselves; other callers may call it early.
void PimRegisterStatusTexts();

// ---- String services ------------------------------------------------------------------
int PimCharToUpper(int character);
int PimCharToLower(int character);
// Difference of the first pair of characters that differ after lower-casing (each taken as
// a signed 8-bit value); 0 when the texts are equal without regard to case.
int PimCompareStringsNoCase(const char* first, const char* second);
void PimStringToUpper(char* text);
void PimStringToLower(char* text);
void PimReplaceChar(char* text, char from, char to);
void PimBackslashToSlash(char* text);
// Pads `text` with `fill` up to `width` characters and ends it at `width`; the buffer must
// hold width + 1 bytes.
void PimPadString(char* text, uint32_t width, char fill);

// ---- Command-line option tables ---------------------------------------------------------
enum : uint32_t {
    PIM_OPTION_END = 0,
    PIM_OPTION_SWITCH = 1,
    PIM_OPTION_NUMBER = 2,
    PIM_OPTION_HEX = 3,
    PIM_OPTION_STRING = 4,
    PIM_OPTION_OPTIONAL_STRING = 5,
    PIM_OPTION_VALUE_LIST = 6,
    PIM_OPTION_KEYWORD_LIST = 7,
    PIM_OPTION_LIST_DECIMAL = 8,
    PIM_OPTION_LIST_HEX = 9,
    PIM_OPTION_LIST_STRING = 10,
    PIM_OPTION_NUMBER_PREFIXED_HEX = 11,
    PIM_OPTION_PREFIXED_HEX = 12,
};

// One row of an option table. Before the parse `Status` is 0 and `Value` holds the largest
// value (numbers) or count (lists); after it a given row holds `Status` 1 and its result
// in `Value` (number, pointer to the value text, or count), a failing row the failure.
struct PIM_COMMAND_PARSE_OPTION {
    const char* Name;
    uint32_t Type;
    int32_t Status;
    uint32_t Minimum;
    uint64_t Value;
    uint64_t ConflictMask;
    PIM_COMMAND_PARSE_OPTION* SubTable;
    const char* Requirement;  // judged by the program's front end, never by the parser
};
// An option table: rows closed by a terminator row of type 0 (named "END").
typedef PIM_COMMAND_PARSE_OPTION PIM_COMMAND_OPTION_TABLE[];

constexpr uint32_t PIM_PARSE_NO_INDEX = 0xFFFFFFFF;
constexpr uint32_t PIM_MAX_TOKENS = 256;         // slots of the token store
constexpr uint32_t PIM_MAX_TOKEN_LENGTH = 8191;  // characters of one token

// Parses the argument vector (program name first) against the table.
KOR_STATUS PimParseCommandLine(int count, char** arguments, PIM_COMMAND_PARSE_OPTION* table);
// First and second option index and failing token of the last parse; nothing unless all
// three are given.
void PimGetCommandLineParseError(uint32_t* first, uint32_t* second, const char** token);
// Which limit of the token store the last parse broke, so that a program can name the
// real fault (the failing token of such a failure is only the last token stored).
enum : uint32_t {
    PIM_TOKEN_LIMIT_NONE = 0,
    PIM_TOKEN_LIMIT_LENGTH = 1,  // a token longer than PIM_MAX_TOKEN_LENGTH characters
    PIM_TOKEN_LIMIT_COUNT = 2,   // more than PIM_MAX_TOKENS - 1 tokens
};
// The broken limit; for PIM_TOKEN_LIMIT_LENGTH `argument` (when given) points at the start
// of the over-long token in the caller's argument text, else it is set to NULL.
uint32_t PimGetCommandLineTokenLimit(const char** argument);
uint32_t PimGetCommandLineOptionIndex(const char* name, const PIM_COMMAND_PARSE_OPTION* table);
bool PimIsCommandLineOptionSet(const char* name, const PIM_COMMAND_PARSE_OPTION* table, uint32_t* index);
bool PimIsCommandLineOption(const char* token, const PIM_COMMAND_PARSE_OPTION* table);

// Value-syntax tests; false for a missing text unless noted.
bool PimIsDecimalDigit(int character);
bool PimIsHexDigit(int character);
bool PimIsPrintable(int character);
bool PimIsPrintableString(const char* text);
bool PimIsOptionValueString(const char* text, const PIM_COMMAND_PARSE_OPTION* table);
bool PimIsDecimalString(const char* text);
bool PimIsSignedDecimalString(const char* text);
bool PimIsHexString(const char* text);
bool PimIsPrefixedHexString(const char* text);
uint64_t PimHexToUint64(const char* text, uint32_t length);
uint64_t PimHexStringToUint64(const char* text);

// ---- File and directory services -------------------------------------------------------
enum : uint32_t {
    PIM_ENTRY_UNKNOWN = 0,  // the entry's status could not be read
    PIM_ENTRY_FILE = 1,     // not a directory (files, links, everything else)
    PIM_ENTRY_DIRECTORY = 2,
};

// An open directory; owned by the caller from PimOpenDirectory to PimCloseDirectory.
struct PimDir {
    const char* EntryName;  // current entry's name, valid until the next read/rewind/close
    uint32_t EntryType;
    struct dirent* CurrentEntry;
    DIR* Stream;
    char* DirName;
};

struct PIM_DIRECTORY_ENTRY {
    char* EntryName;
    uint32_t EntryType;
};

PimDir* PimOpenDirectory(const char* path);
PimDir* PimReadDirectory(PimDir* handle);
int PimRewindDirectory(PimDir* handle);
int PimCloseDirectory(PimDir* handle);
// Filter 0..5 and order 0..4 as documented in pim_directory_list.cpp; `patterns` is a list of
// wildcard patterns ended by NULL (NULL or empty lets every name pass). Gives the count
// and writes the array to `list` only when the count is not 0.
uint32_t PimGetDirectoryList(const char* path, PIM_DIRECTORY_ENTRY** list, uint32_t filter, uint32_t order,
                             const char* const* patterns);
void PimFreeDirectoryList(PIM_DIRECTORY_ENTRY* list, uint32_t count);
bool PimMatchFileName(const char* name, const char* pattern);
bool PimMatchFileNameCase(const char* name, const char* pattern);
// True when the creation fails (an existing directory included).
bool PimCreateDirectory(const char* path);
// Drops one trailing "\" from the path in place and changes into it; true on failure.
bool PimChangeDirectory(char* path);
// The working directory with "/" separators and a trailing "/"; static buffer.
const char* PimGetCurrentDirectory();

// ---- Terminal console --------------------------------------------------------------------
constexpr uint32_t PIM_SCREEN_COLUMNS = 80;
constexpr uint32_t PIM_SCREEN_MAX_ROWS = 50;
constexpr uint32_t PIM_HOT_KEY_COUNT = 25;

enum : uint32_t {
    PIM_COLOR_BLACK = 0,
    PIM_COLOR_BLUE,
    PIM_COLOR_GREEN,
    PIM_COLOR_CYAN,
    PIM_COLOR_RED,
    PIM_COLOR_MAGENTA,
    PIM_COLOR_BROWN,
    PIM_COLOR_LIGHT_GREY,
    PIM_COLOR_DARK_GREY,
    PIM_COLOR_LIGHT_BLUE,
    PIM_COLOR_LIGHT_GREEN,
    PIM_COLOR_LIGHT_CYAN,
    PIM_COLOR_LIGHT_RED,
    PIM_COLOR_LIGHT_MAGENTA,
    PIM_COLOR_YELLOW,
    PIM_COLOR_WHITE,
};

// Extended key codes (PC keyboard scan codes); ordinary flag 0.
enum : uint8_t {
    PIM_KEY_ESCAPE = 27,
    PIM_KEY_F1 = 0x3B,
    PIM_KEY_F2 = 0x3C,
    PIM_KEY_F3 = 0x3D,
    PIM_KEY_F4 = 0x3E,
    PIM_KEY_F5 = 0x3F,
    PIM_KEY_F6 = 0x40,
    PIM_KEY_F7 = 0x41,
    PIM_KEY_F8 = 0x42,
    PIM_KEY_F9 = 0x43,
    PIM_KEY_F10 = 0x44,
    PIM_KEY_F11 = 0x85,
    PIM_KEY_F12 = 0x86,
    PIM_KEY_HOME = 0x47,
    PIM_KEY_UP = 0x48,
    PIM_KEY_PAGE_UP = 0x49,
    PIM_KEY_LEFT = 0x4B,
    PIM_KEY_RIGHT = 0x4D,
    PIM_KEY_END = 0x4F,
    PIM_KEY_DOWN = 0x50,
    PIM_KEY_PAGE_DOWN = 0x51,
    PIM_KEY_INSERT = 0x52,
    PIM_KEY_BACKSPACE = 8,
    PIM_KEY_SHIFT_TAB = 0x0F,  // back-tab
};

// One decoded key: the code and whether it is an ordinary character byte (1) or an
// extended key / Escape (0).
struct PIM_KEY {
    uint8_t Code;
    uint8_t Ordinary;
};

struct PIM_SCREEN_CELL {
    uint32_t Foreground;
    uint32_t Background;
    uint8_t Character;  // the byte written, before any line-drawing translation
};

struct PIM_HOT_KEY;
typedef void (*PIM_HOT_KEY_CALLBACK)(void* userData, PIM_HOT_KEY* table, PIM_HOT_KEY* entry, uint8_t code);
struct PIM_HOT_KEY {
    uint8_t Code;  // 0 marks a free entry
    PIM_HOT_KEY_CALLBACK Callback;
    void* UserData;
};

KOR_STATUS PimInitializeConsole(bool fiftyRows, bool fullScreen);
KOR_STATUS PimInitializeFullScreenConsole(bool fiftyRows);
KOR_STATUS PimExitConsole(bool clear);
bool PimIsFiftyRowMode();
bool PimIsFullScreen();
uint8_t PimGetScreenRows();

KOR_STATUS PimSetForegroundColor(uint32_t color);
KOR_STATUS PimSetBackgroundColor(uint32_t color);
uint32_t PimGetForegroundColor();
uint32_t PimGetBackgroundColor();
KOR_STATUS PimSetCursorPosition(uint32_t row, uint32_t column);
KOR_STATUS PimGetCursorPosition(uint8_t* row, uint8_t* column);
void PimClearScreen();

void PimPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
KOR_STATUS PimPrintAt(uint32_t row, uint32_t column, const char* format, ...) __attribute__((format(printf, 3, 4)));
KOR_STATUS PimPrintCentered(uint32_t row, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PimPrintStatusLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PimClearStatusLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PimShowStatusMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Buffers hold PIM_SCREEN_MAX_ROWS rows of PIM_SCREEN_COLUMNS cells (only the screen rows
// are used); 1 for a missing buffer.
KOR_STATUS PimSaveScreen(PIM_SCREEN_CELL* buffer);
KOR_STATUS PimRestoreScreen(const PIM_SCREEN_CELL* buffer);
// The shadow cell at row, column (tests and screens); NULL outside the 50 x 80 buffer.
const PIM_SCREEN_CELL* PimGetShadowCell(uint32_t row, uint32_t column);

void PimDecodeKey(const uint8_t* bytes, uint32_t count, PIM_KEY* key);
KOR_STATUS PimWaitForKey(PIM_KEY* key);
KOR_STATUS PimReadKey(PIM_KEY* key);
KOR_STATUS PimGetKey(PIM_KEY* key);
KOR_STATUS PimPollKey(PIM_KEY* key);
// Waits for one byte from `fd` with echo and line mode off (a minimum of one character, no
// time-out) when it is a terminal, and gives the terminal its modes back afterwards. The
// console's terminal guard covers the wait, so the modes also come back when the process
// ends on a termination signal meanwhile. End of input or a read error ends the wait.
void PimWaitForKeyPress(int fd);
KOR_STATUS PimRegisterHotKey(uint8_t code, PIM_HOT_KEY_CALLBACK callback, void* userData);
KOR_STATUS PimUnregisterHotKey(uint8_t code);
KOR_STATUS PimStartKeyRecording(const char* path);
KOR_STATUS PimStartKeyPlayback(const char* path);
KOR_STATUS PimStopKeyMacro();

// Enable: SIGINT, SIGABRT and SIGTRAP only record a break and do not end the process;
// disable: their default actions come back.
void PimSetBreakHandler(bool enable);
bool PimIsBreakRequested();
void PimClearBreak();
// Hold (true): until the matching release (false), SIGTERM and SIGHUP only record that they
// came and do not end the process; holds nest, and the outermost release gives both signals
// back the actions they had. The first signal kept is answered (0 for none) until the break
// handler is enabled again, so that the caller can end its run once the held step is done.
void PimHoldTerminationSignals(bool hold);
int PimGetHeldTerminationSignal();

// The console reads keys from and sets terminal modes on standard input, and writes to
// standard output. Tests and callers without a terminal hand it other descriptors.
void PimSetConsoleDescriptors(int inputFd, int outputFd);

// ---- Text-mode screens (screens/) ------------------------------------------------------------
#include "pim_screens.h"
