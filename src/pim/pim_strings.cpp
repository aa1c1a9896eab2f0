// String services of the console library: case rules over the ASCII letters only,
// in-place conversions, character replacement and fixed-width padding.
#include <cstring>

#include "pim.h"

int PimCharToUpper(int character) {
    if (character >= 'a' && character <= 'z') {
        return character - 'a' + 'A';
    }
    return character;
}

int PimCharToLower(int character) {
    if (character >= 'A' && character <= 'Z') {
        return character - 'A' + 'a';
    }
    return character;
}

int PimCompareStringsNoCase(const char* first, const char* second) {
    // A missing text compares like an empty one, so callers never crash on it.
    if (first == NULL) {
        first = "";
    }
    if (second == NULL) {
        second = "";
    }
    for (size_t i = 0;; i++) {
        // Characters from 128 up count as negative numbers.
        int a = PimCharToLower((int)(int8_t)first[i]);
        int b = PimCharToLower((int)(int8_t)second[i]);
        if (a != b) {
            return a - b;
        }
        if (a == 0) {
            return 0;
        }
    }
}

void PimStringToUpper(char* text) {
    if (text == NULL) {
        return;
    }
    for (; *text != '\0'; text++) {
        *text = (char)PimCharToUpper((unsigned char)*text);
    }
}

void PimStringToLower(char* text) {
    if (text == NULL) {
        return;
    }
    for (; *text != '\0'; text++) {
        *text = (char)PimCharToLower((unsigned char)*text);
    }
}

void PimReplaceChar(char* text, char from, char to) {
    if (text == NULL) {
        return;
    }
    for (; *text != '\0'; text++) {
        if (*text == from) {
            *text = to;
        }
    }
}

void PimBackslashToSlash(char* text) { PimReplaceChar(text, '\\', '/'); }

void PimPadString(char* text, uint32_t width, char fill) {
    if (text == NULL) {
        return;
    }
    size_t length = strlen(text);
    for (size_t i = length; i < width; i++) {
        text[i] = fill;
    }
    text[width] = '\0';
}
