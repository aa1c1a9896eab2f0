// Menu screens built from item tables, the repaintable background and the redraw of the
// whole screen.
#include <cstring>

#include "kor_os.h"
#include "pim_screen_output.h"

namespace {

constexpr const char* PIM_MENU_END = "End";
constexpr uint32_t PIM_DESCRIPTION_BOX_LEFT = 2;
constexpr uint32_t PIM_DESCRIPTION_BOX_RIGHT = 78;
constexpr uint32_t PIM_DESCRIPTION_COLUMN = 3;
constexpr uint8_t PIM_MENU_BOTTOM_MARGIN = 3;

PIM_BACKGROUND_PAINTER _pimBackgroundPainter = NULL;
void* _pimBackgroundArgument = NULL;
PIM_SCREEN_CELL _pimRefreshCells[PIM_SCREEN_MAX_ROWS * PIM_SCREEN_COLUMNS];

}  // namespace

void PimSetBackgroundPainter(PIM_BACKGROUND_PAINTER painter, void* argument) {
    _pimBackgroundPainter = painter;
    _pimBackgroundArgument = argument;
}

void PimClearBackgroundPainter() { PimSetBackgroundPainter(NULL, NULL); }

void PimPaintBackground() {
    if (_pimBackgroundPainter != NULL) {
        _pimBackgroundPainter(_pimBackgroundArgument);
    } else if (PimIsFullScreen()) {
        PimDrawDesktop();
    } else {
        PimClearScreen();
    }
}

void PimRefreshScreen() {
    const uint32_t foreground = PimGetForegroundColor(), background = PimGetBackgroundColor();
    PimSaveScreen(_pimRefreshCells);
    PimRestoreScreen(_pimRefreshCells);
    PimSetForegroundColor(foreground);
    PimSetBackgroundColor(background);
}

// The box below a list in which the focused item's description or the current folder is
// written: rows help row - 3 to help row - 1, columns 2 to 78.
void _PimDrawDescriptionBox(PIM_SELECTION_SCREEN* screen, const char* title) {
    const uint32_t help = PimGetHelpLineRow();
    PimSetDescriptionPosition(screen, help - 2, PIM_DESCRIPTION_COLUMN);
    PIM_BOX box = {};
    box.Top = (uint8_t)(help - 3);
    box.Left = PIM_DESCRIPTION_BOX_LEFT;
    box.Bottom = (uint8_t)(help - 1);
    box.Right = PIM_DESCRIPTION_BOX_RIGHT;
    box.UseScheme = 1;
    box.Title = title;
    PimDrawBox(&box);
    screen->BottomMargin = PIM_MENU_BOTTOM_MARGIN;
}

static uint32_t _PimCountMenuRows(const PIM_MENU_ITEM* table) {
    uint32_t count = 0;
    while (table[count].Name != NULL && strcmp(table[count].Name, PIM_MENU_END) != 0) {
        count++;
    }
    return count;
}

// Builds, shows and frees a menu of the rows whose shown flag is set (all without flags);
// the answer is the table row, -1 cancelled, -2 refresh.
static KOR_STATUS _PimRunMenu(PIM_SELECTION_SCREEN* screen, const char* title, const PIM_MENU_ITEM* table,
                              const char* shown, uint8_t* result, bool withDescriptions) {
    if (screen == NULL || table == NULL || result == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t count = _PimCountMenuRows(table);
    if (count > PIM_SELECTION_MAX_ITEMS) {
        KorDebugPrint(1, "Selection screen contains too many items and menu cannot be created.\n");
        return PIM_STATUS_OUT_OF_RANGE;
    }
    if (withDescriptions) {
        PimPaintBackground();
    }
    KOR_STATUS status = PimInitializeSelectionScreen(screen);
    if (status != KOR_SUCCESS) {
        return status;
    }
    PimSetSelectionHotKeys(screen, true);
    if (withDescriptions) {
        _PimDrawDescriptionBox(screen, "[Action Description]");
    } else {
        screen->BorderColors->Background = PIM_COLOR_BLACK;
    }
    if (title != NULL) {
        PimSetSelectionTitle(screen, title);
    }
    uint8_t rowOfItem[PIM_SELECTION_MAX_ITEMS];
    bool used[256] = {};
    uint32_t items = 0;
    for (uint32_t row = 0; row < count && status == KOR_SUCCESS; row++) {
        if (shown != NULL && shown[row] == 0) {
            continue;
        }
        const int hotKey = table[row].HotKey;
        const uint8_t upper = (uint8_t)PimCharToUpper(hotKey & 0xFF);
        if (hotKey != 0 && used[upper]) {
            PimMessageBox("Duplicated '%c' HotKey detected !!!", hotKey);
        }
        used[upper] = true;
        status = PimAddSelectionItem(screen, table[row].Name, row == *result, hotKey, NULL);
        if (status == KOR_SUCCESS && withDescriptions && table[row].Description != NULL) {
            char description[PIM_SELECTION_TEXT + 1];
            _PimCopyText(description, sizeof description, table[row].Description, PIM_SELECTION_TEXT);
            status = PimSetSelectionItemDescription(screen, items, description);
        }
        rowOfItem[items++] = (uint8_t)row;
    }
    uint8_t answer = PIM_MENU_CANCELLED;
    if (status == KOR_SUCCESS && items > 0) {
        status = PimShowSelectionScreen(screen, &answer);
    }
    if (status == KOR_SUCCESS) {
        if (screen->Result == PIM_SELECTION_REFRESH) {
            PimRefreshScreen();
            *result = PIM_MENU_REFRESHED;
        } else if (screen->Result < 0 || items == 0) {
            *result = PIM_MENU_CANCELLED;
        } else {
            *result = rowOfItem[screen->Result];
        }
    }
    PimFreeSelectionScreen(screen);
    return status;
}

KOR_STATUS PimCreateMenuScreen(PIM_SELECTION_SCREEN* screen, const char* title, const PIM_MENU_ITEM* table,
                               uint8_t* result, bool withDescriptions) {
    return _PimRunMenu(screen, title, table, NULL, result, withDescriptions);
}

KOR_STATUS PimCreateFilteredMenuScreen(PIM_SELECTION_SCREEN* screen, const char* title, const PIM_MENU_ITEM* table,
                                       const char* shown, uint8_t* result, bool withDescriptions) {
    if (shown == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    return _PimRunMenu(screen, title, table, shown, result, withDescriptions);
}

KOR_STATUS PimDrawBottomTextBox(const char* text) {
    const uint32_t help = PimGetHelpLineRow();
    const bool shadow = PimGetCurrentColorScheme()->WindowShadow != 0;
    PIM_BOX box = {};
    box.Top = (uint8_t)(help - (shadow ? 4 : 3));
    box.Left = PIM_DESCRIPTION_BOX_LEFT;
    box.Bottom = (uint8_t)(help - 1);
    box.Right = PIM_DESCRIPTION_BOX_RIGHT;
    box.UseScheme = 1;
    box.Title = text;
    return PimDrawBox(&box);
}
