// EEPROM images in text form: lines of hexadecimal 16-bit words separated by blanks, ';'
// comments, CR, LF or both as line ends; and the line reader they are read with.
#include <cstring>

#include "images_internal.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "vem_images.h"

namespace {

// Longest EEPROM text line, terminator excluded; a longer line is refused rather than split
// in the middle of a word.
constexpr uint32_t VEM_EEPROM_LINE_SIZE = 2001;

// After a CR, a LF that follows belongs to the same line end.
void _VemEndLine(FILE* file, int lineEnd) {
    if (lineEnd == '\r') {
        int next = fgetc(file);
        if (next != '\n' && next != EOF) {
            ungetc(next, file);
        }
    }
}

void _VemSkipRestOfLine(FILE* file) {
    int character;
    do {
        character = fgetc(file);
    } while (character != EOF && character != '\n' && character != '\r');
    _VemEndLine(file, character);
}

}  // namespace

VEM_STATUS _VemReadLinePiece(FILE* file, char* buffer, uint32_t size, uint32_t* lineCounter, bool* overlong) {
    if (file == nullptr || buffer == nullptr || size < 2) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    while (true) {
        uint32_t count = 0;
        bool lineEnd = false;
        int character = EOF;
        while (count < size - 1 && (character = fgetc(file)) != EOF) {
            buffer[count++] = (char)character;
            if (character == '\n' || character == '\r') {
                lineEnd = true;
                _VemEndLine(file, character);
                break;
            }
        }
        buffer[count] = '\0';
        if (count == 0) {
            return VEM_STATUS_FILE_ERROR;  // end of file
        }
        if (character == EOF) {
            lineEnd = true;  // the last line of a file needs no line end
        } else if (!lineEnd) {
            // The buffer is full: a line end right after it still ends this line.
            int next = fgetc(file);
            if (next == '\n' || next == '\r' || next == EOF) {
                lineEnd = true;
                _VemEndLine(file, next);
            } else {
                ungetc(next, file);
            }
        }
        if (lineCounter != nullptr) {
            (*lineCounter)++;
        }
        // Binary content: a zero byte ends the line's text as far as every caller sees.
        char* comment = (char*)memchr(buffer, ';', count);
        if (comment != nullptr) {
            *comment = '\0';
            if (!lineEnd) {
                _VemSkipRestOfLine(file);
                lineEnd = true;
            }
        }
        if (overlong != nullptr) {
            *overlong = !lineEnd;
        }
        if (buffer[0] != '\0') {
            return VEM_STATUS_SUCCESS;
        }
    }
}

VEM_STATUS _VemReadLine(FILE* file, char* buffer, uint32_t size, uint32_t* lineCounter) {
    return _VemReadLinePiece(file, buffer, size, lineCounter, nullptr);
}

VEM_STATUS _VemReadImageFromEep(const char* path, uint8_t* buffer, uint32_t* size) {
    if (path == nullptr || size == nullptr) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    // The text is read from the file's shared bytes: the file is read once however often its
    // words are asked for.
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    const VEM_STATUS held = _VemAcquireImageFile(path, &bytes, &length);
    if (held == VEM_STATUS_NO_MEMORY) {
        return held;
    }
    if (held == VEM_STATUS_SUCCESS && length == 0) {
        _VemReleaseImageFile(bytes);  // an empty file holds no words
        *size = 0;
        return VEM_STATUS_SUCCESS;
    }
    FILE* file =
        held == VEM_STATUS_SUCCESS ? fmemopen(const_cast<uint8_t*>(bytes), length, "r") : nullptr;  // read only
    if (file == nullptr) {
        _VemReleaseImageFile(bytes);
        VemLogMessage(VEM_LOG_ERROR, "Can't open file %s.\n", path);
        return VEM_STATUS_FILE_ERROR;
    }
    uint32_t capacity = buffer != nullptr ? *size / 2 : 0;
    uint32_t words = 0;
    VEM_STATUS status = VEM_STATUS_SUCCESS;
    char line[VEM_EEPROM_LINE_SIZE + 1];
    bool overlong = false;
    while (status == VEM_STATUS_SUCCESS &&
           _VemReadLinePiece(file, line, sizeof(line), nullptr, &overlong) == VEM_STATUS_SUCCESS) {
        if (overlong) {
            VemDebugTrace("\tLine longer than %u characters\n", VEM_EEPROM_LINE_SIZE);
            status = VEM_STATUS_FILE_ERROR;
            break;
        }
        _VemRemoveLineEnd(line);
        char fileLine[VEM_EEPROM_LINE_SIZE + 1];
        memcpy(fileLine, line, sizeof(fileLine));
        char* save = nullptr;
        for (char* word = strtok_r(line, " \t", &save); word != nullptr; word = strtok_r(nullptr, " \t", &save)) {
            uint16_t value = 0;
            if (_VemConvertHexStringToUint16(word, &value) != VEM_STATUS_SUCCESS) {
                VemDebugTrace("\tWrong word\n");
                VemDebugTrace("\t\tFileLine: '%s'\n\tLineWord: '%s'\n\tEepromWord: '%d'\n", fileLine, word, (int)words);
                status = VEM_STATUS_FILE_ERROR;
                break;
            }
            if (buffer != nullptr) {
                if (words >= capacity) {
                    VemDebugTrace("Image exceeds buffer size\n");
                    status = VEM_STATUS_FILE_ERROR;
                    break;
                }
                buffer[2 * words] = (uint8_t)(value & 0xFF);
                buffer[2 * words + 1] = (uint8_t)(value >> 8);
            }
            words++;
        }
    }
    if (buffer != nullptr) {
        _VemConvertLittleEndianToWords(buffer, words < capacity ? words : capacity);
    }
    *size = words * 2;
    fclose(file);
    _VemReleaseImageFile(bytes);
    return status;
}
