// The tokenizer over an in-memory string: it keeps its own copy of the string and a cursor,
// so that a caller can take one word after the other with changing delimiter sets.

#include <cstring>

#include "kor_os.h"
#include "readers/vem_readers.h"

namespace {

struct VEM_STRING_TOKENIZER {
    char Text[VEM_READER_LINE_SIZE];
    uint32_t Length;  // characters of Text
    uint32_t Cursor;  // next character to look at
};

VEM_STRING_TOKENIZER gVemTokenizer;

}  // namespace

// Index of the first character at or after `from` that belongs to `set`, or the length.
static uint32_t _VemTokenizerFind(uint32_t from, const char* set) {
    const VEM_STRING_TOKENIZER* tokenizer = &gVemTokenizer;
    for (uint32_t index = from; index < tokenizer->Length; index++) {
        if (tokenizer->Text[index] != '\0' && strchr(set, tokenizer->Text[index]) != NULL) {
            return index;
        }
    }
    return tokenizer->Length;
}

VEM_STATUS _VemGetWordFromString(const char* string, const char* startSet, const char* endSet, uint32_t flags,
                                 char* destination, uint32_t destinationSize) {
    VEM_STRING_TOKENIZER* tokenizer = &gVemTokenizer;
    if (string != NULL) {
        KorStringCopySafe(tokenizer->Text, sizeof(tokenizer->Text), string, sizeof(tokenizer->Text));
        tokenizer->Text[sizeof(tokenizer->Text) - 1] = '\0';
        tokenizer->Length = (uint32_t)strlen(tokenizer->Text);
        tokenizer->Cursor = 0;
    }
    if (destination == NULL) {
        destinationSize = 0;
    } else if (destinationSize > 0) {
        destination[0] = '\0';
    }
    if (tokenizer->Cursor >= tokenizer->Length) {
        return VEM_READER_NO_WORD;
    }

    uint32_t wordStart = tokenizer->Cursor;
    if (startSet != NULL) {
        wordStart = _VemTokenizerFind(tokenizer->Cursor, startSet);
        if (wordStart == tokenizer->Length) {
            return VEM_READER_NO_WORD;
        }
    }

    VEM_STATUS result = VEM_READER_SUCCESS;
    uint32_t wordEnd = tokenizer->Length;
    char endDelimiter = '\0';
    if (endSet != NULL) {
        wordEnd = _VemTokenizerFind(wordStart + 1, endSet);
        if (wordEnd == tokenizer->Length) {
            result = VEM_READER_NO_END_DELIMITER;
        } else {
            endDelimiter = tokenizer->Text[wordEnd];
        }
    }
    // The ending character becomes the word's terminator in the copy.
    tokenizer->Text[wordEnd] = '\0';
    tokenizer->Cursor = wordEnd < tokenizer->Length ? wordEnd + 1 : tokenizer->Length;

    bool keep = (flags & VEM_WORD_KEEP_DELIMITERS) != 0;
    const char* word = tokenizer->Text + wordStart;
    if (startSet != NULL && !keep) {
        word++;
    }
    size_t length = strlen(word);
    if (length + 2 > destinationSize) {
        return VEM_READER_DOES_NOT_FIT;
    }
    memcpy(destination, word, length);
    destination[length] = keep ? endDelimiter : '\0';
    destination[length + 1] = '\0';
    return result;
}
