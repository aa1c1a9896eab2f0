// Boxes (windows with a double-line border, a title, a shadow and an inner panel), the
// desktop, the help-line row and the shared drawing helpers of the screens.
#include <cstdarg>
#include <cstring>

#include "kor_os.h"
#include "pim_screen_output.h"

namespace {

constexpr uint8_t PIM_BORDER_TOP_LEFT = 0xC9;
constexpr uint8_t PIM_BORDER_TOP_RIGHT = 0xBB;
constexpr uint8_t PIM_BORDER_BOTTOM_LEFT = 0xC8;
constexpr uint8_t PIM_BORDER_BOTTOM_RIGHT = 0xBC;
constexpr uint8_t PIM_BORDER_HORIZONTAL = 0xCD;
constexpr uint8_t PIM_BORDER_VERTICAL = 0xBA;
constexpr uint32_t PIM_SHADOW_BACKGROUND = PIM_COLOR_BLACK;
constexpr uint32_t PIM_PANEL_MINIMUM = 4;  // a panel needs a frame wider and higher than this

PIM_SCREEN_CELL _pimSavedScreen[PIM_SCREEN_MAX_ROWS * PIM_SCREEN_COLUMNS];

}  // namespace

PIM_SCREEN_CELL* _PimSavedScreenArea() { return _pimSavedScreen; }

void _PimCopyText(char* destination, size_t size, const char* text, size_t count) {
    if (destination == NULL || size == 0) {
        return;
    }
    const size_t length = text != NULL ? strnlen(text, count < size - 1 ? count : size - 1) : 0;
    memcpy(destination, text != NULL ? text : "", length);
    destination[length] = '\0';
}

PIM_BOX _PimFilledBox(uint32_t top, uint32_t left, uint32_t bottom, uint32_t right, uint32_t fillBackground,
                      const PIM_COLOR_PAIR* border) {
    PIM_BOX box = {};
    box.Top = (uint8_t)top;
    box.Left = (uint8_t)left;
    box.Bottom = (uint8_t)bottom;
    box.Right = (uint8_t)right;
    box.Fill = 1;
    box.FillBackground = fillBackground;
    box.BorderColors = border;
    return box;
}

void _PimWriteAt(uint32_t row, uint32_t column, const char* text, uint32_t count, uint32_t foreground,
                 uint32_t background) {
    if (row >= PimGetScreenRows() || column >= PIM_SCREEN_COLUMNS || count == 0) {
        return;
    }
    char line[PIM_SCREEN_COLUMNS + 1];
    if (count > PIM_SCREEN_COLUMNS - column) {
        count = PIM_SCREEN_COLUMNS - column;
    }
    memcpy(line, text, count);
    line[count] = '\0';
    PimSetForegroundColor(foreground);
    PimSetBackgroundColor(background);
    PimSetCursorPosition(row, column);
    PimPrint("%s", line);
}

void _PimFillAt(uint32_t row, uint32_t column, uint32_t count, uint32_t foreground, uint32_t background) {
    char blanks[PIM_SCREEN_COLUMNS];
    memset(blanks, ' ', sizeof blanks);
    _PimWriteAt(row, column, blanks, count > PIM_SCREEN_COLUMNS ? PIM_SCREEN_COLUMNS : count, foreground, background);
}

// A horizontal border line from `left` to `right` with its two corners.
static void _PimDrawBorderLine(uint32_t row, uint32_t left, uint32_t right, uint8_t first, uint8_t last,
                               const PIM_COLOR_PAIR* colors) {
    char line[PIM_SCREEN_COLUMNS];
    uint32_t count = right - left + 1;
    memset(line, PIM_BORDER_HORIZONTAL, count);
    line[0] = (char)first;
    line[count - 1] = (char)last;
    _PimWriteAt(row, left, line, count, colors->Foreground, colors->Background);
}

KOR_STATUS PimDrawBox(const PIM_BOX* box) {
    if (box == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t rows = PimGetScreenRows();
    // A frame needs an inside, and every cell of it must be on the screen.
    if (box->Right <= box->Left + 1 || box->Bottom <= box->Top + 1 || box->Bottom >= rows ||
        box->Right >= PIM_SCREEN_COLUMNS) {
        return PIM_STATUS_OUT_OF_RANGE;
    }
    const uint32_t foreground = PimGetForegroundColor();
    const uint32_t background = PimGetBackgroundColor();
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    const bool wholeScreen =
        box->Top == 0 && box->Left == 0 && box->Right == PIM_SCREEN_LAST_COLUMN && box->Bottom == rows - 1;

    PIM_COLOR_PAIR borderColors = {};
    bool border = false, shadow = false, panel = false, fill = box->Fill != 0;
    uint32_t fillBackground = box->FillBackground, panelBackground = 0;
    if (box->UseScheme) {
        if (wholeScreen) {
            border = scheme->DesktopBorder != 0;
            borderColors = {scheme->DesktopBorderBackground, scheme->DesktopBorderForeground};
        } else {
            border = scheme->WindowBorder != 0;
            borderColors = {scheme->BorderBackground, scheme->BorderForeground};
            shadow = scheme->WindowShadow != 0;
            panel = scheme->InnerPanel != 0;
            panelBackground = scheme->InnerBackground;
            fill = true;
            fillBackground = scheme->WindowBackground;
        }
    } else {
        border = box->BorderColors != NULL;
        if (border) {
            borderColors = *box->BorderColors;
        }
        shadow = box->Shadow != 0 && !wholeScreen;
        panel = box->InnerColor != NULL;
        if (panel) {
            panelBackground = *box->InnerColor;
        }
    }

    uint32_t top = box->Top, left = box->Left, bottom = box->Bottom, right = box->Right;
    if (shadow) {
        bottom--;
        right--;
        for (uint32_t row = top + 1; row <= bottom; row++) {
            _PimFillAt(row, right + 1, 1, PIM_COLOR_BLACK, PIM_SHADOW_BACKGROUND);
        }
        uint32_t from = border ? left + 1 : left + 2;
        _PimFillAt(bottom + 1, from, right + 2 - from, PIM_COLOR_BLACK, PIM_SHADOW_BACKGROUND);
    }
    if (border) {
        _PimDrawBorderLine(top, left, right, PIM_BORDER_TOP_LEFT, PIM_BORDER_TOP_RIGHT, &borderColors);
        _PimDrawBorderLine(bottom, left, right, PIM_BORDER_BOTTOM_LEFT, PIM_BORDER_BOTTOM_RIGHT, &borderColors);
        const char side = (char)PIM_BORDER_VERTICAL;
        for (uint32_t row = top + 1; row < bottom; row++) {
            _PimWriteAt(row, left, &side, 1, borderColors.Foreground, borderColors.Background);
            _PimWriteAt(row, right, &side, 1, borderColors.Foreground, borderColors.Background);
        }
        if (box->Title != NULL) {
            uint32_t width = right - left;
            uint32_t length = (uint32_t)strlen(box->Title);
            if (length >= width) {
                length = width - 1;
            }
            // Centred, and never over a corner.
            uint32_t column = left + (width - length) / 2;
            _PimWriteAt(top, column > left ? column : left + 1, box->Title, length, borderColors.Foreground,
                        borderColors.Background);
        }
    }
    if (fill) {
        // With a border the inside is filled; without one the whole frame.
        uint32_t first = border ? top + 1 : top, last = border ? bottom - 1 : bottom;
        uint32_t from = border ? left + 1 : left, count = border ? right - left - 1 : right - left + 1;
        for (uint32_t row = first; row <= last; row++) {
            _PimFillAt(row, from, count, PIM_COLOR_WHITE, fillBackground);
        }
    }
    if (panel && right - left > PIM_PANEL_MINIMUM && bottom - top > PIM_PANEL_MINIMUM) {
        for (uint32_t row = top + 2; row <= bottom - 2; row++) {
            _PimFillAt(row, left + 2, right - left - 3, PIM_COLOR_WHITE, panelBackground);
        }
    }
    PimSetForegroundColor(foreground);
    PimSetBackgroundColor(background);
    return KOR_SUCCESS;
}

void PimDrawDesktop() {
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    PimSetForegroundColor(scheme->WindowForeground);
    PimSetBackgroundColor(scheme->WindowBackground);
    PimClearScreen();
    if (!scheme->DesktopBorder) {
        return;
    }
    const uint32_t rows = PimGetScreenRows();
    _PimFillAt(rows - 1, PIM_SCREEN_LAST_COLUMN, 1, scheme->DesktopBorderForeground, scheme->DesktopBorderBackground);
    PIM_BOX box = {};
    box.Top = 0;
    box.Left = 0;
    box.Bottom = (uint8_t)(rows - 1);
    box.Right = PIM_SCREEN_LAST_COLUMN;
    box.UseScheme = 1;
    PimDrawBox(&box);
    PimSetForegroundColor(scheme->WindowForeground);
    PimSetBackgroundColor(scheme->WindowBackground);
}

uint8_t PimGetHelpLineRow() {
    const uint8_t rows = PimGetScreenRows();
    return (uint8_t)(PimGetCurrentColorScheme()->DesktopBorder ? rows - 2 : rows - 1);
}

KOR_STATUS PimRestoreSavedScreen() { return PimRestoreScreen(_pimSavedScreen); }

KOR_STATUS PimPrintInBox(const PIM_BOX* box, const char* format, ...) {
    if (box == NULL || format == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    char text[PIM_SCREEN_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    KorPrintStringFormattedSafeV(text, sizeof text, format, args);
    va_end(args);
    if (box->Right <= box->Left + 1 || box->Bottom <= box->Top + 1) {
        return PIM_STATUS_OUT_OF_RANGE;
    }
    uint32_t width = box->Right - box->Left - 1, height = box->Bottom - box->Top - 1;
    if (width > PIM_WRAP_MAX_WIDTH) {
        width = PIM_WRAP_MAX_WIDTH;
    }
    if (height > PIM_SCREEN_MAX_ROWS) {
        height = PIM_SCREEN_MAX_ROWS;
    }
    static char lines[PIM_SCREEN_MAX_ROWS][PIM_WRAP_LINE_SIZE];
    uint32_t count = 0, longest = 0;
    PimWrapText(text, lines, &count, &longest, height, width);
    PIM_BOX filled = *box;
    filled.Fill = 1;
    KOR_STATUS status = PimDrawBox(&filled);
    if (status != KOR_SUCCESS) {
        return status;
    }
    for (uint32_t i = 0; i < count; i++) {
        PimPrintAt(box->Top + 1 + i, box->Left + 1u, "%s", lines[i]);
    }
    return KOR_SUCCESS;
}
