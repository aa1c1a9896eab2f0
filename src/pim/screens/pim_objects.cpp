// Screen objects: initialisation by type and the drawing of edit fields, menu items,
// progress bars and activity indicators.
#include <cstring>

#include "kor_os.h"
#include "pim_screen_output.h"

namespace {

constexpr uint8_t PIM_PROGRESS_WIDTH = 78;
constexpr uint8_t PIM_PROGRESS_STYLE_BOX = 3;
constexpr uint8_t PIM_PROGRESS_STYLE_BOX_SHADOW = 4;
constexpr uint8_t PIM_PROGRESS_STYLE_PANEL = 5;
constexpr uint8_t PIM_PROGRESS_STYLE_PANEL_SHADOW = 6;
constexpr uint32_t PIM_PERCENT_FULL = 100;
constexpr char PIM_INDICATOR_STEPS[] = "\\|/-";
constexpr uint32_t PIM_INDICATOR_STEP_COUNT = 4;

}  // namespace

void PimObjectDoNothing(PIM_OBJECT* object) { (void)object; }

void PimObjectKeyDoNothing(PIM_OBJECT* object, uint32_t event) {
    (void)object;
    (void)event;
}

// The object's text padded with blanks to `width` (at most 79) into `line`.
static uint32_t _PimPaddedText(const PIM_OBJECT* object, char* line) {
    uint32_t width = object->Width;
    if (width > PIM_SCREEN_LAST_COLUMN) {
        width = PIM_SCREEN_LAST_COLUMN;
    }
    size_t length = strnlen(object->Text, PIM_OBJECT_TEXT_SIZE - 1);
    memset(line, ' ', width);
    memcpy(line, object->Text, length < width ? length : width);
    return width;
}

static void _PimDrawField(PIM_OBJECT* object) {
    if (!object->Visible) {
        return;
    }
    char line[PIM_SCREEN_COLUMNS];
    uint32_t width = _PimPaddedText(object, line);
    if (object->Focused) {
        _PimWriteAt(object->Row, object->Column, line, width, object->FocusForeground, object->FocusBackground);
    } else {
        _PimWriteAt(object->Row, object->Column, line, width, object->Foreground, object->Background);
    }
}

// Leaving an object draws it unfocused.
static void _PimLeaveObject(PIM_OBJECT* object) {
    object->Focused = 0;
    if (object->Draw != NULL) {
        object->Draw(object);
    }
}

static void _PimDrawProgressBar(PIM_OBJECT* object) {
    uint8_t style = object->Style > PIM_PROGRESS_STYLE_PANEL_SHADOW ? PIM_PROGRESS_STYLE_PANEL_SHADOW : object->Style;
    const bool framed = style >= PIM_PROGRESS_STYLE_BOX;
    const bool panel = style == PIM_PROGRESS_STYLE_PANEL || style == PIM_PROGRESS_STYLE_PANEL_SHADOW;
    const bool shadow = style == PIM_PROGRESS_STYLE_BOX_SHADOW || style == PIM_PROGRESS_STYLE_PANEL_SHADOW;
    uint32_t row = object->Row, column = object->Column, inner = object->Width;
    if (framed) {
        const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
        const PIM_COLOR_PAIR border = {scheme->BorderBackground, scheme->BorderForeground};
        uint32_t panelBackground = object->Background;
        PIM_BOX box = _PimFilledBox(object->Row, object->Column, object->Row + (panel ? 4u : 2u) + (shadow ? 1u : 0u),
                                    object->Column + object->Width - 1u, object->Background, &border);
        box.Shadow = shadow;
        box.InnerColor = panel ? &panelBackground : NULL;
        if (PimDrawBox(&box) != KOR_SUCCESS) {
            return;
        }
        row += panel ? 2 : 1;
        column += panel ? 2 : 1;
        inner = (uint32_t)object->Width - 2 - (panel ? 2 : 0) - (shadow ? 1 : 0);
    }
    if (inner > PIM_SCREEN_COLUMNS) {
        inner = PIM_SCREEN_COLUMNS;
    }
    uint32_t percent = object->Id > PIM_PERCENT_FULL ? PIM_PERCENT_FULL : object->Id;
    uint32_t filled = percent * inner / PIM_PERCENT_FULL;
    char bar[PIM_SCREEN_COLUMNS + 1];
    memset(bar, ' ', inner);
    char number[8];
    KorPrintStringFormattedSafe(number, sizeof number, "%u%%", percent);
    size_t length = strlen(number);
    if (length <= inner) {
        memcpy(bar + (inner - length) / 2, number, length);
    }
    _PimWriteAt(row, column, bar, filled, object->FocusForeground, object->FocusBackground);
    _PimWriteAt(row, column + filled, bar + filled, inner - filled, object->Foreground, object->Background);
}

static void _PimDrawIndicator(PIM_OBJECT* object) {
    char line[PIM_SCREEN_COLUMNS];
    uint32_t width = object->Width == 0 ? 1 : object->Width;
    if (width > PIM_SCREEN_LAST_COLUMN) {
        width = PIM_SCREEN_LAST_COLUMN;
    }
    if (width == 1) {
        line[0] = PIM_INDICATOR_STEPS[object->Id % PIM_INDICATOR_STEP_COUNT];
    } else {
        uint32_t dots = object->Id % (width + 1);
        memset(line, ' ', width);
        memset(line, '.', dots);
    }
    object->Id++;
    _PimWriteAt(object->Row, object->Column, line, width, object->Foreground, object->Background);
}

static void _PimActivateIndicator(PIM_OBJECT* object) { object->Draw(object); }

void PimDrawObject(PIM_OBJECT* object) {
    if (object != NULL && object->Draw != NULL) {
        object->Draw(object);
    }
}

KOR_STATUS PimInitializeObject(PIM_OBJECT* object, uint32_t type, bool useScheme) {
    if (object == NULL || type > PIM_OBJECT_LAST_TYPE) {
        return KOR_INVALID_PARAMETER;
    }
    memset(object, 0, sizeof *object);
    object->Type = type;
    object->Previous = object->Next = object->Up = object->Down = object;
    object->Run = NULL;
    object->Leave = _PimLeaveObject;
    object->Activate = PimObjectDoNothing;
    object->Cancel = PimObjectDoNothing;
    object->OnKey = PimObjectKeyDoNothing;
    object->Width = PIM_OBJECT_DEFAULT_WIDTH;
    object->Style = 1;
    object->Visible = 1;
    object->UseScheme = useScheme;
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    if (useScheme) {
        object->Foreground = scheme->WindowForeground;
        object->Background = scheme->WindowBackground;
        object->FocusForeground = scheme->BorderForeground;
        object->FocusBackground = scheme->BorderBackground;
    } else {
        object->Foreground = object->FocusForeground = PimGetForegroundColor();
        object->Background = object->FocusBackground = PimGetBackgroundColor();
    }
    switch (type) {
    case PIM_OBJECT_PROGRESS_BAR:
        object->Width = PIM_PROGRESS_WIDTH;
        object->Style = scheme->WindowShadow ? PIM_PROGRESS_STYLE_BOX_SHADOW : PIM_PROGRESS_STYLE_BOX;
        object->Foreground = scheme->WindowForeground;
        object->Background = scheme->WindowBackground;
        object->FocusForeground = scheme->FocusForeground;
        object->FocusBackground = scheme->FocusBackground;
        object->Draw = _PimDrawProgressBar;
        object->Activate = _PimDrawProgressBar;
        return KOR_SUCCESS;
    case PIM_OBJECT_INDICATOR:
        object->Width = 1;
        object->Text[0] = '-';
        object->Draw = _PimDrawIndicator;
        object->Activate = _PimActivateIndicator;
        return KOR_SUCCESS;
    default:
        object->Draw = _PimDrawField;
        object->Run = PimRunObjects;
        object->FocusForeground = scheme->FocusForeground;
        object->FocusBackground = scheme->FocusBackground;
        return KOR_SUCCESS;
    }
}
