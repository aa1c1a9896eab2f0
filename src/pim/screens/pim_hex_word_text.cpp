// Texts of four-digit hexadecimal words: digits, blanks and line breaks, with comments from
// ';' to the end of the line. The check comes first; the parse replaces the text by the
// 16-bit words it holds.
#include <cstring>

#include "kor_os.h"
#include "pim_screen_output.h"

namespace {
constexpr uint32_t PIM_WORD_DIGITS = 4;
constexpr uint8_t PIM_COMMENT = ';';
constexpr uint8_t PIM_FIRST_COMMENT_CHARACTER = 32;
constexpr uint8_t PIM_LAST_COMMENT_CHARACTER = 126;
}  // namespace

int PimIsHexWordTextInvalid(const char* text, uint32_t length) {
    if (text == NULL || length == 0) {
        return 1;
    }
    for (uint32_t i = 0; i < length; i++) {
        const uint8_t c = (uint8_t)text[i];
        if (c == PIM_COMMENT) {
            for (i++; i < length && text[i] != '\n'; i++) {
                const uint8_t inside = (uint8_t)text[i];
                if (inside != '\r' && (inside < PIM_FIRST_COMMENT_CHARACTER || inside > PIM_LAST_COMMENT_CHARACTER)) {
                    return 1;
                }
            }
            if (i == length) {
                return 1;  // a comment must end with its line
            }
        } else if (!PimIsHexDigit(c) && c != ' ' && c != '\r' && c != '\n') {
            return 1;
        }
    }
    return 0;
}

void PimParseHexWordText(uint8_t* words, uint32_t* length) {
    if (words == NULL || length == NULL || PimIsHexWordTextInvalid((const char*)words, *length) != 0) {
        return;
    }
    // The words are read from a copy, so that writing them never overtakes the reading.
    char* text = (char*)KOR_ALLOCATE(*length);
    if (text == NULL) {
        return;
    }
    memcpy(text, words, *length);
    uint32_t out = 0;
    for (uint32_t i = 0; i < *length;) {
        if (text[i] == PIM_COMMENT) {
            while (i < *length && text[i] != '\n') {
                i++;
            }
            continue;
        }
        if (!PimIsHexDigit((uint8_t)text[i])) {
            i++;
            continue;
        }
        // A word is a run of at most four digits; a shorter run is the value of its digits.
        // Words go into the text's own bytes: one that no longer fits (only short runs
        // take fewer bytes of text than of words) ends the parse.
        uint32_t digits = 0;
        while (digits < PIM_WORD_DIGITS && i + digits < *length && PimIsHexDigit((uint8_t)text[i + digits])) {
            digits++;
        }
        if (out + sizeof(uint16_t) > *length) {
            break;
        }
        const uint16_t word = (uint16_t)PimHexToUint64(text + i, digits);
        memcpy(words + out, &word, sizeof word);
        out += sizeof word;
        i += digits;
    }
    KOR_FREE(text);
    *length = out;
}
