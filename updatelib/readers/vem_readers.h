// Text readers and small string utilities of the update library.
//
// The word reader reads a text file line by line into one buffer, cuts comments and hands
// out the text up to the next delimiter; the element reader returns whole '<' .. '>'
// elements of the XML-like files from the same buffer; the tokenizer walks an in-memory
// string. Beside them: trimming, prefix and case helpers, number, hexadecimal and version
// parsers, a file-name check, a UTF-8 converter for three sign characters, file-path
// helpers and the archive path put in front of the tool's file names. Nothing here
// allocates: all memory is the caller's or static, and the readers and the archive path
// keep one process-wide state each (single thread, one file or string at a time).
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "log/vem_result_codes.h"

struct VEM_DEVICE;

// Size of a file path the library keeps or builds, terminator included.
constexpr uint32_t VEM_PATH_SIZE = 4096;

// Status numbers the readers answer (the update library's internal numbering).
constexpr VEM_STATUS VEM_READER_SUCCESS = 0;
constexpr VEM_STATUS VEM_READER_BAD_NUMBER = 2;         // bad version or number list
constexpr VEM_STATUS VEM_READER_BAD_ARGUMENT = 101;     // bad argument or bad digit
constexpr VEM_STATUS VEM_READER_STARTS_WITH_CUT = 105;  // string begins with the cut character
constexpr VEM_STATUS VEM_READER_PARSE_ERROR = 131;      // also: nothing to step back over
constexpr VEM_STATUS VEM_READER_END_OF_FILE = 132;
constexpr VEM_STATUS VEM_READER_NO_WORD = 135;
constexpr VEM_STATUS VEM_READER_NO_END_DELIMITER = 136;
constexpr VEM_STATUS VEM_READER_DOES_NOT_FIT = 137;
// What the platform path resolver answers on this host (not supported).
constexpr VEM_STATUS VEM_READER_NOT_SUPPORTED = 100;
// What `_VemSysCheckNvmUpdateSupport` answers: no NVM update over devlink on this host.
constexpr VEM_STATUS VEM_READER_DEVLINK_NOT_SUPPORTED = 41;

// The reader's line buffer: a line holds at most 8191 characters and its terminator.
constexpr uint32_t VEM_READER_LINE_SIZE = 8192;
// The longest comment marker the reader keeps (longer markers are cut).
constexpr uint32_t VEM_READER_COMMENT_MARKER_SIZE = 8;
// The length of the time stamp "%04d%02d%02d%02d%02d%02d_" in built file names.
constexpr uint32_t VEM_READER_TIME_STAMP_LENGTH = 15;

// ---- Word reader over a text file ---------------------------------------------------
// Empties the line buffer and sets the position and the line count to 0.
void _VemResetGetWord();
// Sets the comment marker of the file being read (";" for the configuration, messages and
// EEPROM-map files); NULL or "" means no comment marker.
void _VemSetCommentMarker(const char* marker);
// The comment marker in use, or NULL when there is none.
const char* _VemGetCommentMarker();
// Reads the next word: the text from the position up to the first of the first three
// characters of `delimiters` ('\n' also matches a carriage return), at most size - 1 of
// them, terminated. `lineCounter` (optional) goes up with every line read; `delimiterOut`
// (optional) receives the delimiter as it stands in the list. With `acceptColon` 0 a line
// that begins with ':' is refused. 0, 131 (bad argument or line) or 132 (end of file).
VEM_STATUS _VemGetWord(FILE* file, const char* delimiters, char* destination, uint32_t destinationSize,
                       uint32_t* lineCounter, char* delimiterOut, uint8_t acceptColon);
// Steps the reader back over `word`, the word last returned, so that the next read returns
// the same text again. 0 when it stepped back; 131 otherwise (the position then stays).
VEM_STATUS _VemUngetWord(const char* word);
// Lines read since the last `_VemResetGetWord`.
uint32_t _VemGetLineNumber();

// ---- Element reader ------------------------------------------------------------------
// Returns the next complete element from its '<' to its matching '>' (nested '<' and '>'
// counted, elements may span lines). 0, 132 (end of file) or 137 (an element too long for
// the destination was skipped; the destination holds the element after it).
VEM_STATUS _VemGetXmlTag(FILE* file, char* destination, uint32_t destinationSize);

// ---- Tokenizer over a string -----------------------------------------------------------
// Flags bit 0: keep the starting delimiter and append the ending one.
constexpr uint32_t VEM_WORD_KEEP_DELIMITERS = 0x1;
// With a string, starts on a fresh copy of it (at most 8191 characters); with NULL, goes
// on after the previous word. 0, 135 (nothing left or no start character), 136 (no end
// character; the word is the rest) or 137 (word length + 2 exceeds the destination size).
VEM_STATUS _VemGetWordFromString(const char* string, const char* startSet, const char* endSet, uint32_t flags,
                                 char* destination, uint32_t destinationSize);

// ---- Trimming, prefixes, case ----------------------------------------------------------
void _VemTrimLeft(char* string, const char* characterSet);
void _VemTrimRight(char* string, const char* characterSet);
// Cuts the string at its first carriage return, then at its first line feed.
void _VemRemoveLineEnd(char* string);
// Removes `prefix` from the front of `string` when it begins with it; with `caseSensitive`
// 0 letters are compared without regard to case.
void _VemRemovePrefix(char* string, const char* prefix, uint8_t caseSensitive);
// Cuts at the first `character`: 105 (string emptied) when the string begins with it, else 0.
VEM_STATUS _VemCutAtChar(char* string, char character);
// Advances the cursor over blanks and tabs.
void _VemSkipSpaces(char** cursor);
void _VemSkipSpaces(const char** cursor);
// a-z to A-Z in place; 101 for a missing string.
VEM_STATUS _VemStringToUpper(char* string);
// False for an empty name or one holding '"', '\'', '<', '>', '&', a control character
// other than tab, line feed and carriage return, or a byte at or above 0x80.
bool _VemValidateFileNameCharacters(const char* string);

// ---- Numbers and versions --------------------------------------------------------------
// Exactly three decimal numbers joined by '.', no blank anywhere: 0, else 2.
VEM_STATUS _VemParseVersionString(const char* const* string, uint32_t* major, uint32_t* minor, uint32_t* patch);
// Exactly `count` decimal numbers (at most 10 digits each) joined by '.': 0, else 2.
VEM_STATUS _VemParseNumberList(const char* string, uint32_t* values, uint32_t count);
// Base 10 (optional '-') or base 16 (optional "0x"/"0X"); 131 for other text, another
// base, overflow or a value outside [minimum, maximum]. The value is stored whenever the
// text converted, also when it lies outside the range.
VEM_STATUS _VemConvertStringToInt64(const char* string, uint32_t base, int64_t minimum, int64_t maximum,
                                    int64_t* value);
// Removes a leading "0x"/"0X" in place; at most 8 hexadecimal digits; "" gives 0. 0 or 101.
VEM_STATUS _VemConvertHexStringToUint32(char* string, uint32_t* value);
// Upper-cases the string in place; hexadecimal digits only, not empty. 0 or 101.
VEM_STATUS _VemConvertHexStringToUint16(char* string, uint16_t* value);
// At most two hexadecimal digits; "" gives 0. 0 or 101.
VEM_STATUS _VemConvertAsciiToUint8Hex(const char* string, uint8_t* value);
// True when `length` is not 0 and every byte is a hexadecimal (decimal) digit.
bool _VemIsHexBuffer(const uint8_t* bytes, uint16_t length);
bool _VemIsDecimalBuffer(const uint8_t* bytes, uint16_t length);
// 0 when both values are present and equal, 1 otherwise (list comparator).
uint32_t _VemCompareWord16(const uint16_t* first, const uint16_t* second);

// ---- UTF-8 ------------------------------------------------------------------------------
// Converts the sign bytes 0x99, 0xA9 and 0xAE to their UTF-8 sequences and copies every
// other byte. With a destination: converts while the result and its terminator fit in
// `destinationSize` bytes and answers the number of source characters converted. Without
// one: answers the bytes needed, terminator included.
uint32_t _VemConvertToUtf8(const char* string, char* destination, uint32_t destinationSize);

// ---- File paths ----------------------------------------------------------------------
// Makes the path absolute with the platform resolver, then splits it into directory and
// name (bounded copies; either buffer may be NULL). 0, 101 or the resolver's status (on
// this host the resolver answers 100, so the split reports 100).
VEM_STATUS _VemSplitFilePathName(const char* path, char* directory, uint32_t directorySize, char* name,
                                 uint32_t nameSize);
// The split step on its own, for a path that is already absolute. 0 or 101.
VEM_STATUS _VemSplitResolvedFilePathName(const char* path, char* directory, uint32_t directorySize, char* name,
                                         uint32_t nameSize);
// directory + '/' (when it does not end in one) + optional local time stamp + name,
// truncated at size - 1. 0, 101 or the local-time status.
VEM_STATUS _VemCreateFilePathName(const char* directory, const char* name, uint8_t timeStamp, char* destination,
                                  uint32_t destinationSize);
// Broken-down local time of `*timeValue`; 0, 101 for a missing argument or a time that
// cannot be converted.
VEM_STATUS _VemLocaltime(const time_t* timeValue, struct tm* brokenDown);

// ---- Archive path ---------------------------------------------------------------------------
constexpr uint32_t VEM_ARCHIVE_PATH_SIZE = 4096;
// The name buffers of the front end (configuration, messages, log and report file names).
constexpr uint32_t VEM_FILE_NAME_SIZE = 256;
// Empty unless -a sets it; when set it ends in '/' (unless it was too long for one).
extern char Global_ArchivePath[VEM_ARCHIVE_PATH_SIZE];

// Sets the archive path and appends '/' where missing. 0; 101 for a missing text or one
// longer than 4095 characters (refused: the archive path is left empty).
VEM_STATUS _VemSetArchivePath(const char* text);
const char* _VemGetArchivePath();
// Puts the archive path in front of the name in the buffer (size: bytes, terminator
// included). An empty name stays empty. 0; 101 for a missing buffer, or after an error line
// when the joined path would not fit (the buffer is then left unchanged).
VEM_STATUS _VemAddArchivePathToFileName(char* buffer, uint32_t size);
// Copies the name into `out` and puts the archive path in front. A missing name gives an
// empty `out` and 0. 101 for a missing `out` or size 0, or after an error line when the
// name or the joined path would not fit (`out` is then empty).
VEM_STATUS _VemMakeArchiveFileName(const char* name, char* out, uint32_t size);

// ---- Files the tool reads -------------------------------------------------------------------
// What a path names, for the files the tool reads (configuration, messages, EEPROM map,
// images): only a regular file, or a link to one, is read.
enum : uint32_t {
    VEM_INPUT_FILE = 0,        // a regular file that opens for reading
    VEM_INPUT_MISSING = 1,     // nothing of that name (or no path)
    VEM_INPUT_NOT_A_FILE = 2,  // a folder, FIFO, device or socket
    VEM_INPUT_UNREADABLE = 3,  // a regular file that does not open (no permission, ...)
};
// Opens a file the tool reads with the fopen mode ("r", "rb"), never waiting on a FIFO or a
// device; NULL for anything but a regular file. `kind` (optional) receives what the path names.
FILE* _VemOpenInputFile(const char* path, const char* mode, uint32_t* kind);
// What the path names, by opening it as above (and closing it).
uint32_t _VemInputFileKind(const char* path);
// The line that says why a file that is there did not open: "Cannot read '<path>': <the
// system's text for errno>.\n", cut to the size.
void _VemFormatOpenFailure(const char* path, int error, char* text, uint32_t size);

// ---- Host-interface stubs of this platform ------------------------------------------------
// Always 41: an NVM update over the devlink interface is not supported on this host.
VEM_STATUS _VemSysCheckNvmUpdateSupport(const VEM_DEVICE* device);
// Nothing to set up on this host; 0.
VEM_STATUS _VemSysInitialize();

// ---- Colon-separated hexadecimal identifiers (boot configuration) ---------------------------
struct ZOR_COLON_HEX_TAIL {
    uint32_t Middle;  // bytes 2 to 5 of the text, in memory order
    uint16_t Last;    // bytes 6 and 7, in memory order
};
// Text of exactly 23 characters: eight two-digit hexadecimal bytes separated by ':'.
// Stores bytes 0-1 into `first` and bytes 2-7 into `tail`, each in memory order. 0, or 1
// when the text does not convert or an argument is missing.
uint32_t ZorConvertColonHexString(const char* text, uint16_t* first, ZOR_COLON_HEX_TAIL* tail);
bool ZorIsColonHexString(const char* text);
