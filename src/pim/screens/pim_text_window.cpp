// Word wrapping and text windows: a text broken into lines at blanks and newlines, shown
// in a window over a saved screen.
#include <cstring>

#include "kor_os.h"
#include "pim_screen_output.h"

namespace {
constexpr uint32_t PIM_TEXT_WINDOW_TOP_MARGIN = 7;  // rows kept around a centred window
}

static bool _PimIsLineBreak(char c) { return c == '\r' || c == '\n'; }

KOR_STATUS PimWrapText(const char* text, char (*lines)[PIM_WRAP_LINE_SIZE], uint32_t* lineCount, uint32_t* longest,
                       uint32_t mostLines, uint32_t width) {
    if (text == NULL || lines == NULL || lineCount == NULL || longest == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    *lineCount = 0;
    *longest = 0;
    const size_t size = strlen(text);
    if (size == 0 || mostLines == 0 || width == 0 || width > PIM_WRAP_MAX_WIDTH) {
        return KOR_SUCCESS;
    }
    size_t j = 0;
    while (j < size && _PimIsLineBreak(text[j])) {
        j++;
    }
    uint32_t count = 0;
    while (j < size && count < mostLines) {
        size_t length = size - j;
        if (length > width) {
            length = width;  // no blank within reach: cut at the width
            for (size_t offset = width; offset >= 1; offset--) {
                if (text[j + offset] == ' ') {
                    length = offset;
                    break;
                }
            }
        }
        const char* newline = (const char*)memchr(text + j, '\n', length);
        if (newline != NULL) {
            length = (size_t)(newline - (text + j));
        }
        // A carriage return before the newline is not part of the line.
        size_t shown = length;
        while (shown > 0 && text[j + shown - 1] == '\r') {
            shown--;
        }
        memcpy(lines[count], text + j, shown);
        lines[count][shown] = '\0';
        if (shown > *longest) {
            *longest = (uint32_t)shown;
        }
        count++;
        size_t k = j + length;
        if (k < size && (text[k] == ' ' || text[k] == '\n')) {
            k++;
        }
        while (k < size && (text[k] == '\n' || text[k] == ' ' || text[k] == '\r')) {
            if (text[k] == '\n' && count < mostLines) {
                lines[count++][0] = '\0';
            }
            k++;
        }
        j = k;
    }
    *lineCount = count;
    return KOR_SUCCESS;
}

KOR_STATUS PimShowTextWindow(const char* text, uint32_t row, uint32_t column, uint32_t foreground,
                             uint32_t background) {
    if (text == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t rows = PimGetScreenRows();
    const uint32_t mostLines = rows > PIM_MESSAGE_ROW_MARGIN ? rows - PIM_MESSAGE_ROW_MARGIN : 1;
    char(*lines)[PIM_WRAP_LINE_SIZE] = (char(*)[PIM_WRAP_LINE_SIZE])KOR_ALLOCATE(PIM_WRAP_LINE_SIZE * mostLines);
    if (lines == NULL) {
        KorDebugPrint(0x800000, "PIM allocation failed\n");
        return PIM_STATUS_ALLOCATION_FAILED;
    }
    PimSaveScreen(_PimSavedScreenArea());
    uint32_t count = 0, longest = 0;
    PimWrapText(text, lines, &count, &longest, mostLines, PIM_MESSAGE_WIDTH);
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    const bool panel = scheme->InnerPanel != 0;
    uint32_t left = column != 0 ? column : (PIM_SCREEN_COLUMNS - longest) / 2;
    uint32_t top =
        row != 0 ? row
                 : (rows > count + PIM_TEXT_WINDOW_TOP_MARGIN ? (rows - count - PIM_TEXT_WINDOW_TOP_MARGIN) / 2 : 0);
    uint32_t right = left + longest + (panel ? 4 : 3);
    uint32_t bottom = top + count + (panel ? 3 : 1) + (scheme->WindowShadow ? 1 : 0);

    const PIM_COLOR_PAIR borderColors = {scheme->BorderBackground, scheme->BorderForeground};
    uint32_t panelBackground = scheme->InnerBackground;
    PIM_BOX box =
        _PimFilledBox(top, left, bottom, right, background != PIM_COLOR_KEEP ? background : scheme->WindowBackground,
                      scheme->WindowBorder ? &borderColors : NULL);
    box.Shadow = scheme->WindowShadow;
    box.InnerColor = panel ? &panelBackground : NULL;
    KOR_STATUS status = PimDrawBox(&box);
    if (status == KOR_SUCCESS) {
        uint32_t textForeground = panel ? scheme->InnerForeground : scheme->WindowForeground;
        uint32_t textBackground = panel ? scheme->InnerBackground : scheme->WindowBackground;
        if (foreground != PIM_COLOR_KEEP) {
            textForeground = foreground;
        }
        if (background != PIM_COLOR_KEEP) {
            textBackground = background;
        }
        for (uint32_t i = 0; i < count; i++) {
            _PimWriteAt(top + 1 + (panel ? 1 : 0) + i, left + 2, lines[i], (uint32_t)strlen(lines[i]), textForeground,
                        textBackground);
        }
    }
    KOR_FREE(lines);
    return status;
}
