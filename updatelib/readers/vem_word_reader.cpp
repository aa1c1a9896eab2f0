// The word and element readers: one line buffer shared by both, read line by line from the
// file the keyword-table parser is working on.

#include <cstring>

#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"

namespace {

// Process-wide reader state: the current line, the next character to look at, the lines
// read since the last reset and the comment marker of the kind of file being read.
struct VEM_WORD_READER {
    char Line[VEM_READER_LINE_SIZE];
    uint32_t Position;
    uint32_t LineCount;
    char CommentMarker[VEM_READER_COMMENT_MARKER_SIZE];
};

VEM_WORD_READER gVemWordReader;

// How many characters of a delimiter list take part in a word read.
constexpr size_t VEM_READER_DELIMITER_COUNT = 3;
// Characters of an oversized element shown in the skip trace.
constexpr uint32_t VEM_READER_SKIP_PREVIEW = 9;

}  // namespace

// Reads the next raw line into the buffer, counting it; false at end of file.
static bool _VemWordReaderReadLine(FILE* file, uint32_t* lineCounter) {
    VEM_WORD_READER* reader = &gVemWordReader;
    reader->Position = 0;
    if (fgets(reader->Line, (int)sizeof(reader->Line), file) == NULL) {
        reader->Line[0] = '\0';
        return false;
    }
    reader->LineCount++;
    if (lineCounter != NULL) {
        (*lineCounter)++;
    }
    return true;
}

// Whether the line just read filled the buffer before its line end came; then the rest of
// the physical line is passed over, so that it is never taken for a line of its own.
static bool _VemWordReaderCutLongLine(FILE* file) {
    const char* line = gVemWordReader.Line;
    size_t length = strlen(line);
    if (length < sizeof(gVemWordReader.Line) - 1 || line[length - 1] == '\n') {
        return false;
    }
    for (int c = fgetc(file); c != EOF && c != '\n'; c = fgetc(file)) {
    }
    return true;
}

// Ends the line in a line end, cuts its comment and removes its leading blanks and tabs.
static void _VemWordReaderPrepareLine() {
    VEM_WORD_READER* reader = &gVemWordReader;
    char* line = reader->Line;
    size_t length = strlen(line);
    if (line[length - 1] != '\n' && line[length - 1] != '\r') {
        if (length < sizeof(reader->Line) - 1) {
            line[length] = '\r';
            line[length + 1] = '\0';
        } else {
            // A piece that fills the buffer: its last character makes room for the line end.
            line[length - 1] = '\r';
        }
    }
    if (reader->CommentMarker[0] != '\0') {
        char* comment = strstr(line, reader->CommentMarker);
        if (comment != NULL) {
            comment[0] = '\r';
            comment[1] = '\0';
        }
    }
    size_t blanks = strspn(line, " \t");
    if (blanks > 0) {
        memmove(line, line + blanks, strlen(line + blanks) + 1);
    }
}

void _VemResetGetWord() {
    gVemWordReader.Line[0] = '\0';
    gVemWordReader.Position = 0;
    gVemWordReader.LineCount = 0;
}

void _VemSetCommentMarker(const char* marker) {
    gVemWordReader.CommentMarker[0] = '\0';
    if (marker != NULL) {
        KorStringCopySafe(gVemWordReader.CommentMarker, sizeof(gVemWordReader.CommentMarker), marker,
                          sizeof(gVemWordReader.CommentMarker));
        gVemWordReader.CommentMarker[sizeof(gVemWordReader.CommentMarker) - 1] = '\0';
    }
}

const char* _VemGetCommentMarker() {
    return gVemWordReader.CommentMarker[0] == '\0' ? NULL : gVemWordReader.CommentMarker;
}

uint32_t _VemGetLineNumber() { return gVemWordReader.LineCount; }

VEM_STATUS _VemGetWord(FILE* file, const char* delimiters, char* destination, uint32_t destinationSize,
                       uint32_t* lineCounter, char* delimiterOut, uint8_t acceptColon) {
    if (file == NULL || delimiters == NULL || destination == NULL || destinationSize == 0) {
        return VEM_READER_PARSE_ERROR;
    }
    VEM_WORD_READER* reader = &gVemWordReader;
    size_t delimiterCount = strnlen(delimiters, VEM_READER_DELIMITER_COUNT);

    for (;;) {
        const char* line = reader->Line;
        for (uint32_t index = reader->Position; line[index] != '\0'; index++) {
            for (size_t d = 0; d < delimiterCount; d++) {
                char delimiter = delimiters[d];
                if (line[index] != delimiter && !(delimiter == '\n' && line[index] == '\r')) {
                    continue;
                }
                uint32_t length = index - reader->Position;
                if (length > destinationSize - 1) {
                    length = destinationSize - 1;
                }
                memcpy(destination, line + reader->Position, length);
                destination[length] = '\0';
                if (delimiterOut != NULL) {
                    *delimiterOut = delimiter;
                }
                reader->Position = index + 1;
                return VEM_READER_SUCCESS;
            }
        }

        // No delimiter left in this line: a word never spans lines, so read the next one.
        if (!_VemWordReaderReadLine(file, lineCounter)) {
            return VEM_READER_END_OF_FILE;
        }
        if (reader->Line[0] == '\0') {
            return VEM_READER_PARSE_ERROR;
        }
        // A keyword line (modes that refuse a leading ':') longer than the buffer is refused
        // whole, unless its comment starts within the buffer: then only comment was passed
        // over. Element files go on reading such a line in pieces.
        const bool cut = acceptColon == 0 && _VemWordReaderCutLongLine(file);
        const bool refused =
            cut && (reader->CommentMarker[0] == '\0' || strstr(reader->Line, reader->CommentMarker) == NULL);
        _VemWordReaderPrepareLine();
        if (refused || (acceptColon == 0 && reader->Line[0] == ':')) {
            if (lineCounter != NULL) {
                VemLogMessage(VEM_LOG_ERROR, "Read config file error. Incorrect line %d.\n", (int)*lineCounter);
            }
            // The refused line is dropped so that a reader that goes on starts on the next one.
            reader->Position = (uint32_t)strlen(reader->Line);
            return VEM_READER_PARSE_ERROR;
        }
    }
}

VEM_STATUS _VemUngetWord(const char* word) {
    VEM_WORD_READER* reader = &gVemWordReader;
    if (word == NULL || reader->Position == 0) {
        return VEM_READER_PARSE_ERROR;
    }
    uint32_t delimiterIndex = reader->Position - 1;
    size_t length = strlen(word);
    if (length > delimiterIndex) {
        return VEM_READER_PARSE_ERROR;
    }
    uint32_t start = delimiterIndex - (uint32_t)length;
    if (memcmp(reader->Line + start, word, length) != 0) {
        return VEM_READER_PARSE_ERROR;
    }
    reader->Position = start;
    return VEM_READER_SUCCESS;
}

namespace {

// Progress of one element through the lines it spans.
struct VEM_ELEMENT_SCAN {
    char* Destination;
    uint32_t DestinationSize;
    uint32_t Length;  // characters of the element seen so far
    uint32_t Depth;   // open '<' not yet closed
    bool Skipping;    // the element does not fit and is being passed over
    char Preview[VEM_READER_SKIP_PREVIEW + 1];
};

}  // namespace

// Takes the element's characters [from, to) of the current line into the destination,
// or notes that the element is too long and switches to skipping it.
static void _VemElementTake(VEM_ELEMENT_SCAN* scan, uint32_t from, uint32_t to) {
    const char* line = gVemWordReader.Line;
    uint32_t count = to - from;
    for (uint32_t i = 0; i < count && scan->Length + i < VEM_READER_SKIP_PREVIEW; i++) {
        scan->Preview[scan->Length + i] = line[from + i];
    }
    if (!scan->Skipping && scan->Length + count >= scan->DestinationSize) {
        scan->Skipping = true;
        uint32_t shown = scan->DestinationSize <= VEM_READER_SKIP_PREVIEW ? 1 : VEM_READER_SKIP_PREVIEW;
        uint32_t known = scan->Length + count;
        char preview[VEM_READER_SKIP_PREVIEW + 1] = {};
        memcpy(preview, scan->Preview, shown < known ? shown : known);
        VemDebugTrace("String buffer to small - skipping section '%s'\n", preview);
    }
    if (!scan->Skipping) {
        memcpy(scan->Destination + scan->Length, line + from, count);
        scan->Destination[scan->Length + count] = '\0';
    }
    scan->Length += count;
}

VEM_STATUS _VemGetXmlTag(FILE* file, char* destination, uint32_t destinationSize) {
    if (file == NULL || destination == NULL || destinationSize == 0) {
        return VEM_READER_PARSE_ERROR;
    }
    VEM_WORD_READER* reader = &gVemWordReader;
    VEM_STATUS result = VEM_READER_SUCCESS;
    VEM_ELEMENT_SCAN scan = {};
    scan.Destination = destination;
    scan.DestinationSize = destinationSize;
    destination[0] = '\0';
    uint32_t segmentStart = 0;

    for (;;) {
        const char* line = reader->Line;
        uint32_t index = reader->Position;
        for (; line[index] != '\0'; index++) {
            char character = line[index];
            if (scan.Depth == 0) {
                if (character == '<') {
                    scan.Depth = 1;
                    segmentStart = index;
                }
                continue;  // text between elements, and a stray '>', is passed over
            }
            if (character == '<') {
                scan.Depth++;
            } else if (character == '>' && --scan.Depth == 0) {
                _VemElementTake(&scan, segmentStart, index + 1);
                reader->Position = index + 1;
                if (!scan.Skipping) {
                    return result;
                }
                // The element did not fit: start afresh with the next one.
                result = VEM_READER_DOES_NOT_FIT;
                scan.Length = 0;
                scan.Skipping = false;
                destination[0] = '\0';
            }
        }
        if (scan.Depth > 0) {
            // The element goes on in the next line; keep the part of this one.
            _VemElementTake(&scan, segmentStart, index);
        }
        if (!_VemWordReaderReadLine(file, NULL)) {
            destination[0] = '\0';
            return VEM_READER_END_OF_FILE;
        }
        segmentStart = 0;
    }
}
