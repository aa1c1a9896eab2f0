// Text and number utilities for boot-configuration values: strings, decimal and hexadecimal
// numbers, IPv4 addresses and masks, names, MAC addresses, world wide names, and the
// distribution of percentages. All work on zero-terminated byte strings; the caller gives
// buffers large enough for what is written.
#pragma once

#include <cstdint>

#include "zor_status.h"

char* _ZorAppendString(char* destination, const char* source);
const char* _ZorFindChar(const char* text, char c);
// Digits in upper case, base 2 to 16 (another base writes an empty text); 0 gives "0".
void _ZorFormatUnsigned(uint32_t value, char* buffer, uint32_t base);
// At least two digits ("00" for 0, "0A" for 10 in base 16).
void _ZorFormatUnsignedPadded(uint32_t value, char* buffer, uint32_t base);
// Decimal digits from the start into a 16-bit value; the number of digits read goes to
// `count` when given.
uint16_t _ZorParseDecimal(const char* text, uint32_t* count);
uint32_t _ZorStringLength(const char* text);
char* _ZorCopyString(char* destination, const char* source);
// At most `count` characters, the rest of the count filled with zero bytes.
void _ZorCopyStringFill(char* destination, const char* source, uint32_t count);
// Appends at most `count` characters and terminates.
void _ZorAppendStringBounded(char* destination, const char* source, uint32_t count);
const char* _ZorFindSubstring(const char* text, const char* pattern);
// Copies `count` bytes, turning 'A'-'Z' into lower case.
void _ZorToLowerCopy(char* destination, const char* source, uint32_t count);

// Four decimal bytes separated by '.', the first from bits 24-31.
void _ZorFormatIpv4(char* buffer, uint32_t address);
// An optional '[' is skipped; each part gives its low 8 bits; a missing '.' gives 0.
uint32_t _ZorParseIpv4(const char* text);
// Exactly three '.', four non-empty groups of digits of at most 255; the empty text counts as valid.
bool _ZorIsValidIpv4(const char* text);
// A valid address whose value is 0 or all ones shifted left by 0 to 31.
bool _ZorIsValidNetmask(const char* text);
// Digits, letters, ':', '-' and '.' only.
bool _ZorIsValidNameText(const char* text);

bool _ZorHexDigitValue(char c, uint8_t* value);
// Eight pairs of hexadecimal digits separated by ':' (23 characters); 0xC86E0005 otherwise.
ZOR_STATUS _ZorParseWwn(const char* text, uint8_t wwn[8]);
ZOR_STATUS _ZorFormatWwn(const uint8_t wwn[8], char* buffer);
// Pairs of hexadecimal digits into bytes, skipping '"', ',', '-', '.' and ':' in front of a pair,
// until `limit` bytes or another character; the number of bytes, with the character that
// stopped the read (0 at the end of the text) in `stop` when given.
uint32_t _ZorParseHexBytes(const char* text, uint8_t* buffer, uint32_t limit, char* stop);
// Twelve hexadecimal digits, bare or with exactly five ':' or '-' separators after the pairs;
// the cursor moves past the twelfth digit. 0xC86E0005 otherwise.
ZOR_STATUS _ZorParseMacAddress(const char** cursor, uint8_t mac[6]);
void _ZorFormatMacAddress(const uint8_t mac[6], char* buffer, bool separators);
void _ZorCopyMacAddress(const uint8_t source[6], uint8_t destination[6]);

// Shares of 100 by weight (zeros count as 1), each at least 1, the rounding worked off one
// unit at a time from the first entry; each result is the larger of its share and its
// minimum. `count` 1 to 100 (0xC86E0005 otherwise); 0.
ZOR_STATUS _ZorDistributePercent(uint32_t count, const uint8_t* weights, uint8_t* shares, const uint8_t* minimums,
                                 uint8_t* result);
