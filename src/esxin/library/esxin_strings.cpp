// Bounded string copies, formatting, scanning and the process-wide tokenizer.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kor_os.h"

char* KorStringCopySafe(char* destination, size_t destinationSize, const char* source, size_t count) {
    if (destination == nullptr || destinationSize == 0 || source == nullptr || count == 0) {
        return nullptr;
    }
    size_t span = count < destinationSize - 1 ? count : destinationSize - 1;
    size_t length = strnlen(source, span);
    memcpy(destination, source, length);
    if (length < span) {
        // The source ends inside the span: terminator and padding, as the bounded copy does.
        memset(destination + length, 0, span - length);
    } else if (count > destinationSize - 1) {
        // Cut short by the destination size: end the text in the last byte so that no reader
        // runs past the buffer. A copy limited by the caller's count stays unterminated.
        destination[destinationSize - 1] = '\0';
    }
    return destination;
}

int KorPrintStringFormattedSafeV(char* buffer, size_t bufferSize, const char* format, va_list args) {
    if (buffer == nullptr || bufferSize == 0 || format == nullptr) {
        return -1;
    }
    int n = vsnprintf(buffer, bufferSize, format, args);
    if (n < 0) {
        buffer[0] = '\0';
    }
    return n;
}

int KorPrintStringFormattedSafe(char* buffer, size_t bufferSize, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = KorPrintStringFormattedSafeV(buffer, bufferSize, format, args);
    va_end(args);
    return n;
}

int KorScanFormattedString(const char* text, const char* format, ...) {
    if (text == nullptr || format == nullptr) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    int n = vsscanf(text, format, args);
    va_end(args);
    return n;
}

char* KorStringConcatenateSafe(char* destination, size_t destinationSize, const char* source, size_t count) {
    if (destination == nullptr || destinationSize == 0 || source == nullptr || count == 0) {
        return nullptr;
    }
    size_t length = strnlen(destination, destinationSize);
    if (length == destinationSize) {
        // No terminator inside the destination: it is not a text this call can extend.
        return nullptr;
    }
    size_t room = destinationSize - 1 - length;
    size_t n = strnlen(source, count < room ? count : room);
    memcpy(destination + length, source, n);
    destination[length + n] = '\0';
    return destination;
}

char* KorStringTokenize(char* text, const char* delimiters) {
    if (delimiters == nullptr) {
        return nullptr;
    }
    // The C library keeps the position between calls; callers rely on that state.
    return strtok(text, delimiters);
}

bool KorStringEndsWith(const char* text, const char* ending) {
    if (text == nullptr || ending == nullptr) {
        return false;
    }
    size_t textLength = strlen(text);
    size_t endingLength = strlen(ending);
    return endingLength != 0 && endingLength <= textLength &&
           memcmp(text + textLength - endingLength, ending, endingLength) == 0;
}
