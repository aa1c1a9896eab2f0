// The value editors of the screens: a one-line hexadecimal editor, a bit-string editor of
// one nibble, and the pop-up that shows a hexadecimal value with its bits, nibble by nibble.
#include <cstring>

#include "kor_os.h"
#include "pim_screen_output.h"

namespace {

constexpr uint32_t PIM_EDITOR_TEXT = 79;
constexpr uint32_t PIM_EDITOR_RIGHT_LIMIT = 78;
constexpr uint32_t PIM_POPUP_RIGHT_LIMIT = 79;
constexpr uint32_t PIM_POPUP_MAX_DIGITS = 8;
constexpr uint32_t PIM_NIBBLE_BITS = 4;
constexpr uint32_t PIM_NIBBLE_STEP = 5;  // columns from one nibble to the next
constexpr uint32_t PIM_POPUP_HEIGHT = 6;
constexpr uint32_t PIM_POPUP_MIN_WIDTH = 17;
constexpr uint32_t PIM_POPUP_NARROW = 25;
constexpr uint32_t PIM_POPUP_WIDE = 39;

// What a nibble control's Enter needs: the pop-up's controls.
struct PIM_HEX_BITS_POPUP {
    PIM_OBJECT* Controls;  // the hexadecimal field first, then one control per nibble
    uint32_t Count;
};

}  // namespace

// A bordered window in the scheme's colours for an editor; its inside is filled.
static void _PimDrawEditorWindow(uint32_t top, uint32_t left, uint32_t bottom, uint32_t right) {
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    const PIM_COLOR_PAIR border = {scheme->BorderBackground, scheme->BorderForeground};
    const PIM_BOX box = _PimFilledBox(top, left, bottom, right, scheme->WindowBackground, &border);
    PimDrawBox(&box);
}

// The editor's window stands at the cursor, moved left and up as far as it must to fit.
static void _PimEditorOrigin(uint32_t width, uint32_t height, uint32_t rightLimit, uint32_t* row, uint32_t* column) {
    uint8_t r = 0, c = 0;
    PimGetCursorPosition(&r, &c);
    *row = r;
    *column = c;
    if (*column + width > rightLimit) {
        *column = width < rightLimit ? rightLimit - width : 0;
    }
    const uint32_t rows = PimGetScreenRows();
    if (*row + height >= rows) {
        *row = rows > height ? rows - height - 1 : 0;
    }
}

static bool _PimIsHexText(const char* text) {
    for (; *text != '\0'; text++) {
        if (!PimIsHexDigit((uint8_t)*text)) {
            return false;
        }
    }
    return true;
}

static bool _PimIsBitText(const char* text) {
    for (; *text != '\0'; text++) {
        if (*text != '0' && *text != '1') {
            return false;
        }
    }
    return true;
}

// Runs one field in a small window at the cursor until its text passes `valid` or Escape
// is pressed; true with the text in `text` (room for length + 1) when confirmed.
static bool _PimRunLineEditor(char* text, uint32_t length, uint32_t fieldType, bool (*valid)(const char*)) {
    static PIM_SCREEN_CELL saved[PIM_SCREEN_MAX_ROWS * PIM_SCREEN_COLUMNS];
    if (length > PIM_EDITOR_TEXT) {
        length = PIM_EDITOR_TEXT;
    }
    PimSaveScreen(saved);
    PIM_OBJECT field;
    PimInitializeObject(&field, fieldType, true);
    _PimCopyText(field.Text, sizeof field.Text, text, length);
    field.Cancel = PimActionEscape;
    uint32_t row = 0, column = 0;
    _PimEditorOrigin(length, 2, PIM_EDITOR_RIGHT_LIMIT, &row, &column);
    _PimDrawEditorWindow(row, column, row + 2, column + length + 1);
    field.Row = (uint8_t)(row + 1);
    field.Column = (uint8_t)(column + 1);
    field.Width = (uint8_t)length;
    bool confirmed = false;
    for (;;) {
        PimActionCode = PIM_ACTION_NONE;
        uint32_t event = PimRunObjects(&field);
        if (PimActionCode == PIM_ACTION_ESCAPE || event == PIM_EVENT_INPUT_ENDED) {
            PimActionCode = PIM_ACTION_NONE;
            break;
        }
        for (char* c = field.Text; *c != '\0'; c++) {
            if (*c >= 'a' && *c <= 'f') {
                *c = (char)(*c - 'a' + 'A');
            }
        }
        if (valid(field.Text)) {
            _PimCopyText(text, length + 1, field.Text, length);
            confirmed = true;
            break;
        }
    }
    PimRestoreScreen(saved);
    return confirmed;
}

bool PimEditHexText(char* text, uint32_t length) {
    if (text == NULL) {
        return false;
    }
    return _PimRunLineEditor(text, length, PIM_OBJECT_HEX, _PimIsHexText);
}

// Redraws the hexadecimal field and writes each nibble control's four bits from its text.
static void _PimShowNibbles(PIM_HEX_BITS_POPUP* popup) {
    PimDrawObject(&popup->Controls[0]);
    const char* hex = popup->Controls[0].Text;
    for (uint32_t i = 1; i < popup->Count; i++) {
        PIM_OBJECT* nibble = &popup->Controls[i];
        char digit[2] = {hex[i - 1], '\0'};
        _PimCopyText(nibble->Text, sizeof nibble->Text, PimHexTextToBitText(digit, false), PIM_NIBBLE_BITS);
        PimDrawObject(nibble);
    }
}

// Enter on a nibble: its four bits in a bit-string editor; the pop-up goes on with it.
static void _PimEditNibble(PIM_OBJECT* nibble) {
    PIM_HEX_BITS_POPUP* popup = (PIM_HEX_BITS_POPUP*)nibble->UserData;
    const uint32_t index = (uint32_t)(nibble - popup->Controls);
    char bits[PIM_NIBBLE_BITS + 1];
    _PimCopyText(bits, sizeof bits, nibble->Text, PIM_NIBBLE_BITS);
    PimSetCursorPosition(nibble->Row + 1u, nibble->Column);
    if (_PimRunLineEditor(bits, PIM_NIBBLE_BITS, PIM_OBJECT_BITS_ARROWS_MOVE, _PimIsBitText) &&
        strlen(bits) == PIM_NIBBLE_BITS) {
        _PimCopyText(nibble->Text, sizeof nibble->Text, bits, PIM_NIBBLE_BITS);
        const uint32_t value = (uint32_t)PimBitTextToValue(bits);
        char* hex = popup->Controls[0].Text;
        const bool lower = hex[0] >= 'a' && hex[0] <= 'z';
        hex[index - 1] = (char)(value <= 9 ? '0' + value : (lower ? 'a' : 'A') + value - 10);
    }
    // Escape in the bit editor goes back to the same nibble, as a confirmed edit does.
    PimActionCode = (uint16_t)index;
}

bool PimEditHexBits(char* text, uint32_t digits, uint32_t fieldType) {
    if (text == NULL) {
        return false;
    }
    if (digits > PIM_POPUP_MAX_DIGITS) {
        return PimEditHexText(text, digits);
    }
    uint32_t n = (uint32_t)strlen(text);
    if (n > digits) {
        n = digits;
    }
    if (n == 0) {
        return false;
    }
    const uint32_t count = n + 1;
    PIM_OBJECT* controls = (PIM_OBJECT*)KOR_ALLOCATE(sizeof(PIM_OBJECT) * count);
    if (controls == NULL) {
        return false;
    }
    static PIM_SCREEN_CELL saved[PIM_SCREEN_MAX_ROWS * PIM_SCREEN_COLUMNS];
    PimSaveScreen(saved);
    PIM_HEX_BITS_POPUP popup = {controls, count};
    uint32_t width = PIM_NIBBLE_STEP * (n + 1);
    if (width < 16) {
        width = PIM_POPUP_MIN_WIDTH;
    }
    uint32_t row = 0, column = 0;
    _PimEditorOrigin(PIM_NIBBLE_STEP * (n + 1) + 7, PIM_POPUP_HEIGHT, PIM_POPUP_RIGHT_LIMIT, &row, &column);
    if (column + width + 1 > PIM_SCREEN_LAST_COLUMN) {
        column = PIM_SCREEN_LAST_COLUMN - width - 1;
    }
    _PimDrawEditorWindow(row, column, row + PIM_POPUP_HEIGHT, column + width + 1);
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    const uint32_t fg = scheme->WindowForeground, bg = scheme->WindowBackground;
    _PimWriteAt(row + 1, column + 1, "Hex: ", 5, fg, bg);
    _PimWriteAt(row + 2, column + 1, "Bin: ", 5, fg, bg);
    _PimWriteAt(row + 3, column + 1, "Bit# ", 5, fg, bg);
    const char* hint = width < PIM_POPUP_NARROW ? "ENT=save ESC=quit"
                       : width > PIM_POPUP_WIDE ? "[ENTER] on hex=save  [ESC]=quit no save"
                                                : "[ENTER]=save   [ESC]=quit";
    _PimWriteAt(row + 5, column + 1, hint, (uint32_t)strlen(hint), fg, bg);

    PIM_OBJECT* hex = &controls[0];
    PimInitializeObject(hex, fieldType, true);
    _PimCopyText(hex->Text, sizeof hex->Text, text, n);
    hex->Row = (uint8_t)(row + 1);
    hex->Column = (uint8_t)(column + 6);
    hex->Width = (uint8_t)digits;
    hex->Cancel = PimActionEscape;
    hex->ActivateOnEnter = 1;
    for (uint32_t i = 1; i < count; i++) {
        PIM_OBJECT* nibble = &controls[i];
        PimInitializeObject(nibble, PIM_OBJECT_BUTTON, true);
        nibble->Row = (uint8_t)(row + 2);
        nibble->Column = (uint8_t)(column + 6 + PIM_NIBBLE_STEP * (i - 1));
        nibble->Width = PIM_NIBBLE_BITS;
        nibble->Up = hex;
        nibble->Previous = &controls[i == 1 ? n : i - 1];
        nibble->Next = &controls[i == n ? 1 : i + 1];
        nibble->Cancel = PimActionEscape;
        nibble->Activate = _PimEditNibble;
        nibble->UserData = &popup;
        char label[8];
        KorPrintStringFormattedSafe(label, sizeof label, "  %.2d ", (int)(PIM_NIBBLE_BITS * (n - i)));
        _PimWriteAt(row + 3, nibble->Column, label, (uint32_t)strlen(label), fg, bg);
    }
    hex->Down = &controls[1];
    PimDrawObject(hex);

    uint16_t code = PIM_ACTION_NONE;
    for (;;) {
        _PimShowNibbles(&popup);
        PimActionCode = PIM_ACTION_NONE;
        PIM_OBJECT* start = code != 0 && code < count ? &controls[code] : hex;
        uint32_t event = PimRunObjects(start);
        code = PimActionCode;
        if (event == PIM_EVENT_INPUT_ENDED) {
            code = PIM_ACTION_ESCAPE;
            break;
        }
        if (code != 0 && code < count) {
            continue;
        }
        for (char* c = hex->Text; *c != '\0'; c++) {
            if (*c >= 'a' && *c <= 'f') {
                *c = (char)(*c - 'a' + 'A');
            }
        }
        if (code == PIM_ACTION_ESCAPE || (_PimIsHexText(hex->Text) && strlen(hex->Text) == n)) {
            break;
        }
        code = PIM_ACTION_NONE;
    }
    bool confirmed = code != PIM_ACTION_ESCAPE;
    PimActionCode = PIM_ACTION_NONE;
    if (confirmed) {
        memcpy(text, hex->Text, n);
    }
    PimRestoreScreen(saved);
    KOR_FREE(controls);
    return confirmed;
}

bool PimEditHexBitsField(char* text, uint32_t digits) { return PimEditHexBits(text, digits, PIM_OBJECT_HEX); }

bool PimEditHexBitsText(char* text, uint32_t digits) {
    return PimEditHexBits(text, digits, PIM_OBJECT_HEX_NO_BACKSPACE);
}

void PimEditHexField(PIM_OBJECT* control) {
    if (control == NULL) {
        return;
    }
    char before[PIM_OBJECT_TEXT_SIZE];
    memcpy(before, control->Text, sizeof before);
    PimSetCursorPosition(control->Row, control->Column);
    PimEditHexBits(control->Text, control->Width, PIM_OBJECT_HEX);
    if (memcmp(before, control->Text, sizeof before) != 0) {
        control->Changed = 1;
        const uint64_t value = PimHexToUint64(control->Text, control->Width);
        void* bound = control->UserData;
        if (bound != NULL) {
            switch (control->Width) {
            case 2: *(uint8_t*)bound = (uint8_t)value; break;
            case 4: *(uint16_t*)bound = (uint16_t)value; break;
            case 8: *(uint32_t*)bound = (uint32_t)value; break;
            case 16: *(uint64_t*)bound = value; break;
            default: break;  // other widths are bound to nothing
            }
        }
    }
    control->Focused = 0;
    PimDrawObject(control);
    PimCurrentControl = control;
}
