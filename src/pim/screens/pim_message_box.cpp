// Message boxes with one to three buttons, and input boxes with a text or decimal field.
#include <cstdarg>
#include <cstring>

#include "kor_os.h"
#include "pim_screen_output.h"

namespace {

constexpr uint32_t PIM_BUTTON_WIDTH = 10;
constexpr uint32_t PIM_MAX_BUTTONS = 3;
constexpr uint32_t PIM_INPUT_TEXT = 79;
constexpr uint32_t PIM_INPUT_SIZE = 80;
constexpr uint32_t PIM_MESSAGE_MARGIN = 7;  // rows kept around a message box
constexpr uint32_t PIM_RED_FILL = PIM_COLOR_RED;
constexpr uint32_t PIM_BROWN_FILL = PIM_COLOR_BROWN;

struct PIM_MESSAGE_BUTTON {
    const char* Text;
    uint32_t Id;
};

struct PIM_MESSAGE_KIND {
    uint32_t Kind;
    uint32_t Count;
    PIM_MESSAGE_BUTTON Buttons[PIM_MAX_BUTTONS];
};

constexpr PIM_MESSAGE_BUTTON PIM_OK = {"    OK    ", PIM_BUTTON_OK};
constexpr PIM_MESSAGE_BUTTON PIM_CANCEL = {"  CANCEL  ", PIM_BUTTON_CANCEL};
constexpr PIM_MESSAGE_BUTTON PIM_YES = {"    YES   ", PIM_BUTTON_YES};
constexpr PIM_MESSAGE_BUTTON PIM_NO = {"    NO    ", PIM_BUTTON_NO};
constexpr PIM_MESSAGE_BUTTON PIM_ABORT = {"  ABORT   ", PIM_BUTTON_ABORT};
constexpr PIM_MESSAGE_BUTTON PIM_RETRY = {"  RETRY   ", PIM_BUTTON_RETRY};

const PIM_MESSAGE_KIND PIM_MESSAGE_KINDS[] = {
    {PIM_MESSAGE_OK, 1, {PIM_OK}},
    {PIM_MESSAGE_OK_CANCEL, 2, {PIM_OK, PIM_CANCEL}},
    {PIM_MESSAGE_YES_NO, 2, {PIM_YES, PIM_NO}},
    {PIM_MESSAGE_YES_NO_CANCEL, 3, {PIM_YES, PIM_NO, PIM_CANCEL}},
    {PIM_MESSAGE_ABORT_RETRY, 2, {PIM_ABORT, PIM_RETRY}},
    {PIM_MESSAGE_ABORT_RETRY_CANCEL, 3, {PIM_ABORT, PIM_RETRY, PIM_CANCEL}},
    {PIM_MESSAGE_TEXT_INPUT, 2, {PIM_OK, PIM_CANCEL}},
    {PIM_MESSAGE_DECIMAL_INPUT, 2, {PIM_OK, PIM_CANCEL}},
};

uint32_t _pimMessageResult = PIM_BUTTON_CANCEL;
char _pimInputAnswer[PIM_INPUT_SIZE];
PIM_SCREEN_CELL _pimMessageScreen[PIM_SCREEN_MAX_ROWS * PIM_SCREEN_COLUMNS];

}  // namespace

static void _PimStoreButtonId(PIM_OBJECT* object) { _pimMessageResult = object->Id; }

static void _PimStoreCancel(PIM_OBJECT* object) {
    (void)object;
    _pimMessageResult = PIM_BUTTON_CANCEL;
}

static const PIM_MESSAGE_KIND* _PimFindMessageKind(uint32_t kind) {
    for (const PIM_MESSAGE_KIND& entry : PIM_MESSAGE_KINDS) {
        if (entry.Kind == kind) {
            return &entry;
        }
    }
    return NULL;
}

static bool _PimIsInputKind(uint32_t kind) {
    return kind == PIM_MESSAGE_TEXT_INPUT || kind == PIM_MESSAGE_DECIMAL_INPUT;
}

// The inside width of a message box for its longest line.
static uint32_t _PimMessageWidth(uint32_t longest, const PIM_MESSAGE_KIND* kind) {
    if (_PimIsInputKind(kind->Kind)) {
        return PIM_MESSAGE_WIDTH;
    }
    // Every button must fit: three buttons need 30 columns, whichever kind has them.
    if (kind->Count == PIM_MAX_BUTTONS) {
        return longest > PIM_MAX_BUTTONS * PIM_BUTTON_WIDTH ? longest : PIM_MAX_BUTTONS * PIM_BUTTON_WIDTH;
    }
    if (longest <= 9) {
        return kind->Kind == PIM_MESSAGE_OK ? 10 : 20;
    }
    return longest < 20 ? 20 : longest;
}

// Shows the box and runs its buttons (and field); the id of the chosen button.
static uint32_t _PimShowMessageBox(const char* text, const PIM_MESSAGE_KIND* kind, uint32_t color,
                                   const char* initialValue) {
    const uint32_t rows = PimGetScreenRows();
    const uint32_t mostLines = rows > PIM_MESSAGE_ROW_MARGIN ? rows - PIM_MESSAGE_ROW_MARGIN : 1;
    char(*lines)[PIM_WRAP_LINE_SIZE] = (char(*)[PIM_WRAP_LINE_SIZE])KOR_ALLOCATE(PIM_WRAP_LINE_SIZE * mostLines);
    const uint32_t objectCount = kind->Count + 1;
    PIM_OBJECT* objects = (PIM_OBJECT*)KOR_ALLOCATE(sizeof(PIM_OBJECT) * objectCount);
    if (lines == NULL || objects == NULL) {
        KorDebugPrint(0x800000, "Error: Memory allocation for GUI object failed!");
        KOR_FREE(lines);
        KOR_FREE(objects);
        return PIM_BUTTON_OK;
    }
    uint32_t count = 0, longest = 0;
    PimWrapText(text, lines, &count, &longest, mostLines, PIM_MESSAGE_WIDTH);
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    const bool panel = scheme->InnerPanel != 0, input = _PimIsInputKind(kind->Kind);
    const uint32_t width = _PimMessageWidth(longest, kind);
    const uint32_t left = (PIM_SCREEN_COLUMNS - width) / 2 - 3;
    const uint32_t top = rows > count + PIM_MESSAGE_MARGIN ? (rows - count - PIM_MESSAGE_MARGIN) / 2 : 0;
    const uint32_t right = left + width + 4 + (panel ? 2 : 0);
    const uint32_t bottom = top + count + 5 + (panel ? 2 : 0) + (input ? 2 : 0);

    uint32_t fillBackground = scheme->WindowBackground;
    if (color == PIM_MESSAGE_COLOR_RED) {
        fillBackground = PIM_RED_FILL;
    } else if (color == PIM_MESSAGE_COLOR_BROWN) {
        fillBackground = PIM_BROWN_FILL;
    }
    const uint32_t textForeground = panel ? scheme->InnerForeground : scheme->WindowForeground;
    const uint32_t textBackground = panel ? scheme->InnerBackground : fillBackground;
    const PIM_COLOR_PAIR border = {scheme->BorderBackground, scheme->BorderForeground};
    uint32_t panelBackground = textBackground;
    PIM_BOX box = _PimFilledBox(top, left, bottom, right, fillBackground, &border);
    box.Shadow = scheme->WindowShadow;
    box.InnerColor = &panelBackground;
    _pimMessageResult = PIM_BUTTON_CANCEL;
    if (PimDrawBox(&box) == KOR_SUCCESS) {
        for (uint32_t i = 0; i < count; i++) {
            _PimWriteAt(top + 2 + i, left + 2, lines[i], (uint32_t)strlen(lines[i]), textForeground, textBackground);
        }
        const uint32_t buttonRow = top + count + 3 + (input ? 2 : 0);
        const uint32_t firstColumn = left + 2 + (width - kind->Count * PIM_BUTTON_WIDTH) / 2;
        PIM_OBJECT* buttons = objects + 1;
        for (uint32_t i = 0; i < kind->Count; i++) {
            PIM_OBJECT* button = &buttons[i];
            PimInitializeObject(button, PIM_OBJECT_BUTTON, true);
            _PimCopyText(button->Text, sizeof button->Text, kind->Buttons[i].Text, PIM_BUTTON_WIDTH);
            button->Id = kind->Buttons[i].Id;
            button->Row = (uint8_t)buttonRow;
            button->Column = (uint8_t)(firstColumn + i * PIM_BUTTON_WIDTH);
            button->Foreground = textForeground;
            button->Background = textBackground;
            button->Activate = _PimStoreButtonId;
            button->Cancel = _PimStoreCancel;
            if (i > 0) {
                button->Previous = &buttons[i - 1];
                buttons[i - 1].Next = button;
            }
            PimDrawObject(button);
        }
        PIM_OBJECT* start = &buttons[0];
        if (input) {
            PIM_OBJECT* field = &objects[0];
            PimInitializeObject(field, kind->Kind == PIM_MESSAGE_TEXT_INPUT ? PIM_OBJECT_TEXT : PIM_OBJECT_DECIMAL,
                                true);
            field->Row = (uint8_t)(top + count + 3);
            field->Column = (uint8_t)(left + 2);
            field->Width = (uint8_t)(width - 2);
            field->Foreground = textForeground;
            field->Background = textBackground;
            field->Cancel = _PimStoreCancel;
            if (initialValue != NULL) {
                _PimCopyText(field->Text, sizeof field->Text, initialValue, PIM_INPUT_TEXT);
            }
            field->Down = field->Next = &buttons[0];
            for (uint32_t i = 0; i < kind->Count; i++) {
                buttons[i].Up = field;
            }
            PimDrawObject(field);
            start = field;
        }
        PimRunObjects(start);
        if (input) {
            memset(_pimInputAnswer, 0, sizeof _pimInputAnswer);
            if (_pimMessageResult == PIM_BUTTON_OK) {
                _PimCopyText(_pimInputAnswer, sizeof _pimInputAnswer, objects[0].Text, PIM_INPUT_TEXT);
            }
        }
    }
    KOR_FREE(objects);
    KOR_FREE(lines);
    return _pimMessageResult;
}

// Shows a message or input box over the screen, and gives the screen, the colours and the
// cursor back afterwards.
static uint32_t _PimShowOverSavedScreen(const char* text, const PIM_MESSAGE_KIND* kind, uint32_t color,
                                        const char* initialValue) {
    const uint32_t foreground = PimGetForegroundColor(), background = PimGetBackgroundColor();
    uint8_t row = 0, column = 0;
    PimGetCursorPosition(&row, &column);
    PimSaveScreen(_pimMessageScreen);
    uint32_t result = _PimShowMessageBox(text, kind, color, initialValue);
    PimRestoreScreen(_pimMessageScreen);
    PimSetForegroundColor(foreground);
    PimSetBackgroundColor(background);
    PimSetCursorPosition(row, column);
    return result;
}

uint32_t PimMessageBoxEx(const char* text, uint32_t kind, uint32_t color) {
    const PIM_MESSAGE_KIND* entry = _PimFindMessageKind(kind);
    if (text == NULL || entry == NULL) {
        return PIM_BUTTON_MISSING_TEXT;
    }
    return _PimShowOverSavedScreen(text, entry, color, NULL);
}

static uint32_t _PimFormattedMessage(uint32_t color, const char* format, va_list args) {
    if (format == NULL) {
        return PIM_BUTTON_MISSING_TEXT;
    }
    char text[PIM_SCREEN_TEXT_SIZE];
    KorPrintStringFormattedSafeV(text, sizeof text, format, args);
    return PimMessageBoxEx(text, PIM_MESSAGE_OK, color);
}

uint32_t PimMessageBox(const char* format, ...) {
    va_list args;
    va_start(args, format);
    uint32_t result = _PimFormattedMessage(PIM_MESSAGE_COLOR_SCHEME, format, args);
    va_end(args);
    return result;
}

uint32_t PimErrorBox(const char* format, ...) {
    va_list args;
    va_start(args, format);
    uint32_t result = _PimFormattedMessage(PIM_MESSAGE_COLOR_RED, format, args);
    va_end(args);
    return result;
}

const char* PimInputBox(const char* text, const char* initialValue, bool textMode, uint32_t color) {
    memset(_pimInputAnswer, 0, sizeof _pimInputAnswer);
    if (text == NULL) {
        return _pimInputAnswer;
    }
    const PIM_MESSAGE_KIND* entry = _PimFindMessageKind(textMode ? PIM_MESSAGE_TEXT_INPUT : PIM_MESSAGE_DECIMAL_INPUT);
    _PimShowOverSavedScreen(text, entry, color, initialValue);
    return _pimInputAnswer;
}
