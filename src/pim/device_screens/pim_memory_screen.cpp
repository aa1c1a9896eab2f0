// The memory display: a caller's buffer as a paged grid of hexadecimal values (bytes,
// 16-, 32- or 64-bit words) with offset labels, an optional ASCII column, edits in place
// that are committed or put back, paging and a save to a text file.
#include <cstdio>
#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "pim_device_screens.h"

namespace {

constexpr uint32_t PIM_MOST_TITLE = 75;
constexpr uint32_t PIM_MOST_ROWS = 16;
constexpr uint32_t PIM_MOST_FIELD_ROWS = 50;
constexpr uint32_t PIM_MOST_32BIT_WIDTH = 77;
constexpr uint32_t PIM_LEAST_WINDOW = 46;
constexpr uint32_t PIM_MOST_WINDOW = 79;
// Shown for a byte that is no printable ASCII character: control bytes and bytes from 0x7F on
// would reach the terminal as controls or as broken characters.
constexpr uint8_t PIM_UNPRINTABLE_BYTE = '.';
constexpr uint8_t PIM_VERTICAL_BAR = 0xBA;  // the console's line-drawing vertical
constexpr uint32_t PIM_DEBUG_DIAGNOSTIC_FAILURES = 0x800000;

enum PIM_MEMORY_BUTTON : uint32_t {
    PIM_BUTTON_F5,
    PIM_BUTTON_ESC,
    PIM_BUTTON_HOT,
    PIM_BUTTON_F6,
    PIM_BUTTON_F7,
    PIM_BUTTON_PGDN,
    PIM_BUTTON_PGUP,
    PIM_MEMORY_BUTTONS,
};

struct PIM_MEMORY_SCREEN {
    char Title[PIM_OBJECT_TEXT_SIZE];
    uint8_t* Buffer;
    uint8_t* Saved;
    uint32_t Count;  // elements
    uint32_t Size;   // bytes of one element
    uint32_t First;  // first element shown
    uint32_t Base;
    uint32_t Flags;
    uint32_t PerRow;  // P
    uint32_t Digits;  // D
    uint32_t Step;    // columns from one value to the next
    uint32_t Rows;    // R
    bool MultiPage;
    bool ReadOnly;
    uint32_t Top, Left, Bottom, Right;
    PIM_OBJECT* Fields;  // PerRow x Rows
    PIM_OBJECT Buttons[PIM_MEMORY_BUTTONS];
    bool HasButton[PIM_MEMORY_BUTTONS];
    const PIM_EXTRA_KEY* HotKey;
};

}  // namespace

static uint64_t _PimElement(const PIM_MEMORY_SCREEN* s, uint32_t index) {
    uint64_t value = 0;
    memcpy(&value, s->Buffer + (size_t)index * s->Size, s->Size);
    return value;
}

static void _PimElementText(const PIM_MEMORY_SCREEN* s, uint64_t value, char* text, size_t size) {
    switch (s->Size) {
    case 1: KorPrintStringFormattedSafe(text, size, "%-2.2X", (unsigned)value); break;
    case 2: KorPrintStringFormattedSafe(text, size, "%-4.4X", (unsigned)value); break;
    case 4: KorPrintStringFormattedSafe(text, size, "%-8.8X", (unsigned)value); break;
    default: PimFormatHex64Text(text, value); break;
    }
}

static bool _PimColumnLabels(const PIM_MEMORY_SCREEN* s) {
    return (s->Flags & PIM_MEMORY_COLUMN_LABELS) != 0 && s->Size == 4;
}

static uint32_t _PimValueColumn(const PIM_MEMORY_SCREEN* s, uint32_t i) {
    return s->Left + 1 + (s->Digits + 3) + s->Step * i;
}

// The label of row r and of column i in it.
static uint32_t _PimRowLabel(const PIM_MEMORY_SCREEN* s, uint32_t r) {
    const uint32_t units = s->Flags & PIM_MEMORY_UNITS;
    if (units == 0) {
        return s->Size * (s->First + s->Base) + r * s->PerRow * s->Size;
    }
    return s->First + s->Base + r * (units == 0x20 ? s->PerRow : s->PerRow / 2);
}

static uint32_t _PimColumnStep(const PIM_MEMORY_SCREEN* s) { return (s->Flags & PIM_MEMORY_UNITS) == 0 ? s->Size : 1; }

// ---- Drawing ---------------------------------------------------------------------------------
static void _PimDrawLabel(const PIM_MEMORY_SCREEN* s, uint32_t row, uint32_t column, uint32_t label) {
    switch (s->Digits) {
    case 2: PimPrintAt(row, column, "0x%2.2X", label); break;
    case 3: PimPrintAt(row, column, "0x%3.3X", label); break;
    case 4: PimPrintAt(row, column, "0x%4.4X", label); break;
    default: PimPrintAt(row, column, "0x%8.8X", label); break;
    }
}

static PIM_OBJECT* _PimField(PIM_MEMORY_SCREEN* s, uint32_t r, uint32_t i) { return &s->Fields[r * s->PerRow + i]; }

static bool _PimShown(const PIM_MEMORY_SCREEN* s, uint32_t r, uint32_t i) {
    return s->First + r * s->PerRow + i < s->Count;
}

static void _PimDrawGrid(PIM_MEMORY_SCREEN* s) {
    uint32_t rows = s->Rows;
    if (rows > PIM_MOST_FIELD_ROWS) {
        KorDebugPrint(PIM_DEBUG_DIAGNOSTIC_FAILURES,
                      "Error: PIM screen rows %d > maximum %d. Some controls are not visible!", (int)rows,
                      (int)PIM_MOST_FIELD_ROWS);
        rows = PIM_MOST_FIELD_ROWS;
    }
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    PimSetForegroundColor(scheme->WindowForeground);
    PimSetBackgroundColor(scheme->WindowBackground);
    const bool ascii = (s->Flags & PIM_MEMORY_ASCII) != 0 && s->Size == 1;
    const uint32_t inner = s->Right - s->Left - 1;
    for (uint32_t r = 0; r < rows; r++) {
        const uint32_t row = s->Top + 2 + r;
        char blanks[PIM_SCREEN_COLUMNS + 1];
        memset(blanks, ' ', inner);
        blanks[inner] = '\0';
        PimPrintAt(row, s->Left + 1, "%s", blanks);
        if (!_PimShown(s, r, 0)) {
            continue;
        }
        _PimDrawLabel(s, row, s->Left + 1, _PimRowLabel(s, r));
        for (uint32_t i = 0; i < s->PerRow; i++) {
            PIM_OBJECT* field = _PimField(s, r, i);
            if (!_PimShown(s, r, i)) {
                field->Visible = 0;
                continue;
            }
            const uint32_t element = s->First + r * s->PerRow + i;
            field->Visible = 1;
            field->Id = element;
            field->UserData = s->Buffer + (size_t)element * s->Size;
            _PimElementText(s, _PimElement(s, element), field->Text, sizeof field->Text);
            field->Changed = 0;
            if (_PimColumnLabels(s) && i > 0) {
                PimPrintAt(row, field->Column - (s->Digits + 1), "%4.4X", _PimRowLabel(s, r) + i * _PimColumnStep(s));
            }
            field->Focused = 0;
            PimDrawObject(field);
        }
        if (ascii) {
            const uint32_t bar = s->Left + (s->Digits + 3) + 3 * s->PerRow + 2;
            char cells[2] = {(char)PIM_VERTICAL_BAR, '\0'};
            PimPrintAt(row, bar, "%s", cells);
            for (uint32_t i = 0; i < s->PerRow && _PimShown(s, r, i); i++) {
                const uint8_t byte = (uint8_t)_PimElement(s, s->First + r * s->PerRow + i);
                cells[0] = (char)(byte >= 32 && byte < 0x7F ? byte : PIM_UNPRINTABLE_BYTE);
                PimPrintAt(row, bar + 2 + i, "%s", cells);
            }
        }
    }
}

// ---- Controls ----------------------------------------------------------------------------------
static void _PimMemoryKey(PIM_OBJECT* object, uint32_t event) {
    PimCurrentControl = object;
    PimActionFunctionKey(object, event);
}

static void _PimMemoryEscape(PIM_OBJECT* object) {
    PimCurrentControl = object;
    PimActionEscape(object);
}

static void _PimMemoryEdit(PIM_OBJECT* field) {
    PimEditHexField(field);
    PimActionCode = PIM_ACTION_NONE;
    PimCurrentControl = field;
}

static void _PimInitializeButton(PIM_MEMORY_SCREEN* s, uint32_t which, const char* text, uint32_t row, uint32_t column,
                                 PIM_OBJECT_OPERATION enter) {
    PIM_OBJECT* b = &s->Buttons[which];
    PimInitializeObject(b, PIM_OBJECT_BUTTON, true);
    KorPrintStringFormattedSafe(b->Text, sizeof b->Text, "%s", text);
    b->Width = (uint8_t)strlen(b->Text);
    b->Row = (uint8_t)row;
    b->Column = (uint8_t)column;
    b->Activate = enter;
    b->Cancel = _PimMemoryEscape;
    b->OnKey = _PimMemoryKey;
    s->HasButton[which] = true;
}

static void _PimPlaceButtons(PIM_MEMORY_SCREEN* s) {
    const uint32_t B = s->Bottom, left = s->Left;
    PimPrintAt(B - 3, left + 2, "[F5] - Refresh Screen  [ESC] - Exit No Save");
    _PimInitializeButton(s, PIM_BUTTON_F5, "[F5]", B - 3, left + 2, PimActionRefresh);
    _PimInitializeButton(s, PIM_BUTTON_ESC, "[ESC]", B - 3, left + 25, PimActionEscape);
    if (s->HotKey != NULL) {
        _PimInitializeButton(s, PIM_BUTTON_HOT, s->HotKey->Label, B - 3, left + 50, PimActionHotKeyButton);
        s->Buttons[PIM_BUTTON_HOT].UserData = (void*)s->HotKey;
        PimPrintAt(B - 3, left + 51 + (uint32_t)strlen(s->HotKey->Label), "%s", s->HotKey->SecondLabel);
    }
    if (!s->ReadOnly) {
        PimPrintAt(B - 2, left + 2, "[F6] - Commit and Exit [F7] - Save to File");
        _PimInitializeButton(s, PIM_BUTTON_F6, "[F6]", B - 2, left + 2, PimActionCommit);
    } else {
        PimPrintAt(B - 2, left + 2, "                       [F7] - Save to File");
    }
    _PimInitializeButton(s, PIM_BUTTON_F7, "[F7]", B - 2, left + 25, PimActionSave);
    if (s->MultiPage) {
        PimPrintAt(B - 1, left + 2, "[PGDN] - Page Down     [PGUP] - Page Up");
        _PimInitializeButton(s, PIM_BUTTON_PGDN, "[PGDN]", B - 1, left + 2, PimActionPageDown);
        _PimInitializeButton(s, PIM_BUTTON_PGUP, "[PGUP]", B - 1, left + 25, PimActionPageUp);
    }
    // The buttons in a ring along Left and Right; Up leads into the grid's last row, Down to
    // its first value.
    PIM_OBJECT* ring[PIM_MEMORY_BUTTONS];
    uint32_t n = 0;
    for (uint32_t i = 0; i < PIM_MEMORY_BUTTONS; i++) {
        if (s->HasButton[i]) {
            ring[n++] = &s->Buttons[i];
        }
    }
    for (uint32_t i = 0; i < n; i++) {
        ring[i]->Next = ring[(i + 1) % n];
        ring[i]->Previous = ring[(i + n - 1) % n];
        ring[i]->Up = _PimField(s, 0, 0);
        ring[i]->Down = _PimField(s, 0, 0);
        PimDrawObject(ring[i]);
    }
}

static void _PimLinkFields(PIM_MEMORY_SCREEN* s) {
    PIM_OBJECT* above = s->HasButton[PIM_BUTTON_PGDN] ? &s->Buttons[PIM_BUTTON_PGDN]
                        : s->HasButton[PIM_BUTTON_F6] ? &s->Buttons[PIM_BUTTON_F6]
                                                      : &s->Buttons[PIM_BUTTON_F5];
    for (uint32_t r = 0; r < s->Rows; r++) {
        for (uint32_t i = 0; i < s->PerRow; i++) {
            PIM_OBJECT* f = _PimField(s, r, i);
            PimInitializeObject(f, PIM_OBJECT_BUTTON, true);
            f->Row = (uint8_t)(s->Top + 2 + r);
            f->Column = (uint8_t)_PimValueColumn(s, i);
            f->Width = (uint8_t)(s->Size * 2);
            f->Activate = s->ReadOnly ? PimActionCurrentField : _PimMemoryEdit;
            f->Cancel = _PimMemoryEscape;
            f->OnKey = _PimMemoryKey;
        }
    }
    for (uint32_t r = 0; r < s->Rows; r++) {
        for (uint32_t i = 0; i < s->PerRow; i++) {
            PIM_OBJECT* f = _PimField(s, r, i);
            f->Previous = i > 0 ? _PimField(s, r, i - 1) : f;
            f->Next = i + 1 < s->PerRow ? _PimField(s, r, i + 1) : f;
            f->Up = r > 0 ? _PimField(s, r - 1, i) : (i == 0 ? above : f);
            f->Down = r + 1 < s->Rows ? _PimField(s, r + 1, i) : (i == 0 ? &s->Buttons[PIM_BUTTON_F5] : f);
        }
    }
}

// Keeps the focus links on the values of the page shown: a value past the end of the buffer
// is left out of the links.
static void _PimTrimLinks(PIM_MEMORY_SCREEN* s) {
    for (uint32_t r = 0; r < s->Rows; r++) {
        for (uint32_t i = 0; i < s->PerRow; i++) {
            PIM_OBJECT* f = _PimField(s, r, i);
            if (f->Next != f && !f->Next->Visible) {
                f->Next = f;
            }
            if (r + 1 < s->Rows && !_PimShown(s, r + 1, i)) {
                f->Down = i == 0 ? &s->Buttons[PIM_BUTTON_F5] : f;
            } else if (r + 1 < s->Rows) {
                f->Down = _PimField(s, r + 1, i);
            }
        }
    }
}

// ---- Save ------------------------------------------------------------------------------------
static void _PimSaveMemory(PIM_MEMORY_SCREEN* s) {
    FILE* file = PimAskForOutputFile("              Enter Legal File Name for this OS              ",
                                     "Could not open file for writing");
    if (file == NULL) {
        return;
    }
    const uint32_t lines = (s->Count + s->PerRow - 1) / s->PerRow;
    for (uint32_t line = 0; line < lines; line++) {
        for (uint32_t i = 0; i < s->PerRow; i++) {
            const uint32_t element = line * s->PerRow + i;
            const uint64_t value = element < s->Count ? _PimElement(s, element) : 0;
            char text[PIM_HEX64_TEXT_SIZE + 1];
            switch (s->Size) {
            case 1: KorPrintStringFormattedSafe(text, sizeof text, "%2.2X", (unsigned)value); break;
            case 2: KorPrintStringFormattedSafe(text, sizeof text, "%4.4X", (unsigned)value); break;
            case 4: KorPrintStringFormattedSafe(text, sizeof text, "%8.8X", (unsigned)value); break;
            default: PimFormatHex64Text(text, value); break;
            }
            fprintf(file, i == 0 ? "%s" : " %s", text);
        }
        fputc('\n', file);
    }
    KorCloseFile(file);
}

// ---- Set-up and the key loop -----------------------------------------------------------------
static KOR_STATUS _PimMemoryGeometry(PIM_MEMORY_SCREEN* s, uint32_t elementBits, uint32_t rows) {
    // Per element size: the values a row holds by default and the columns from one to the next.
    struct PIM_ELEMENT_GRID {
        uint32_t Bits, PerRow, Step;
    };
    static const PIM_ELEMENT_GRID grids[] = {{8, 16, 3}, {16, 8, 5}, {32, 4, 9}, {64, 4, 17}};
    const PIM_ELEMENT_GRID* grid = NULL;
    for (const PIM_ELEMENT_GRID& g : grids) {
        grid = g.Bits == elementBits ? &g : grid;
    }
    if (grid == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t defaultPerRow = grid->PerRow;
    s->Step = grid->Step;
    s->Size = elementBits / 8;
    const uint32_t digits = s->Flags & PIM_MEMORY_LABEL_DIGITS;
    s->Digits = digits >= 2 && digits <= 4 ? digits : 8;
    s->PerRow = (s->Flags & PIM_MEMORY_PER_ROW) >> 8;
    if (s->PerRow == 0) {
        s->PerRow = defaultPerRow;
    }
    uint32_t inner = s->Digits + 5 + s->PerRow * s->Step;
    if (_PimColumnLabels(s)) {
        s->Step += s->Digits + 1;
        inner += (s->PerRow - 1) * (s->Digits + 1);
        if (inner > PIM_MOST_32BIT_WIDTH) {
            return KOR_INVALID_PARAMETER;
        }
    }
    uint32_t width = inner + ((s->Flags & PIM_MEMORY_ASCII) != 0 && s->Size == 1 ? s->PerRow + 4 : 0);
    width = width < PIM_LEAST_WINDOW ? PIM_LEAST_WINDOW : width;
    width = width > PIM_MOST_WINDOW ? PIM_MOST_WINDOW : width;
    uint32_t R = (s->Count + s->PerRow - 1) / s->PerRow;
    R = R > PIM_MOST_ROWS ? PIM_MOST_ROWS : R;
    s->MultiPage = s->Count > R * s->PerRow;
    if (rows != 0) {
        R = rows;
    }
    s->Rows = R;
    if ((s->Flags & PIM_MEMORY_CENTERED) != 0) {
        const uint32_t height = PimGetScreenRows();
        s->Top = height > R + 6 ? (height - R - 6) / 2 : 0;
        s->Left = (PIM_SCREEN_COLUMNS - width) / 2;
    } else {
        s->Top = 0;
        s->Left = 0;
    }
    s->Bottom = s->Top + R + 6;
    s->Right = s->Left + width;
    return KOR_SUCCESS;
}

static void _PimRestoreFirstContents(PIM_MEMORY_SCREEN* s) {
    memcpy(s->Buffer, s->Saved, (size_t)s->Count * s->Size);
    _PimDrawGrid(s);
}

static void _PimRunMemoryScreen(PIM_MEMORY_SCREEN* s, uint8_t* changed) {
    PIM_OBJECT* current = _PimField(s, 0, 0);
    const uint32_t page = s->PerRow * s->Rows;
    for (;;) {
        PimActionCode = PIM_ACTION_NONE;
        PimCurrentControl = NULL;
        const uint32_t event = PimRunObjects(current);
        if (PimCurrentControl != NULL) {
            current = PimCurrentControl;
        }
        const uint16_t action = event == PIM_EVENT_INPUT_ENDED ? PIM_ACTION_ESCAPE : PimActionCode;
        if (action == PIM_ACTION_ESCAPE) {
            _PimRestoreFirstContents(s);
            *changed = 0;
            return;
        }
        if (action == PIM_ACTION_REFRESH) {
            _PimRestoreFirstContents(s);
            _PimTrimLinks(s);
        } else if (action == PIM_ACTION_COMMIT) {
            *changed = memcmp(s->Buffer, s->Saved, (size_t)s->Count * s->Size) != 0 ? 1 : 0;
            return;
        } else if (action == PIM_ACTION_SAVE) {
            _PimSaveMemory(s);
        } else if (s->MultiPage && (action == PIM_ACTION_PAGE_DOWN || action == PIM_ACTION_PAGE_DOWN_KEY ||
                                    action == PIM_ACTION_PAGE_UP || action == PIM_ACTION_PAGE_UP_KEY)) {
            // Down past the last page goes to the first, up from the first to the last.
            if (action == PIM_ACTION_PAGE_DOWN || action == PIM_ACTION_PAGE_DOWN_KEY) {
                s->First = s->First + page >= s->Count ? 0 : s->First + page;
            } else {
                s->First = s->First >= page ? s->First - page : (s->Count > page ? s->Count - page : 0);
            }
            _PimDrawGrid(s);
            _PimTrimLinks(s);
            current = _PimField(s, 0, 0);
        } else if (s->HotKey != NULL && action == (uint16_t)(PIM_ACTION_KEY + s->HotKey->Event)) {
            if (s->HotKey->Action != NULL) {
                s->HotKey->Action(s->HotKey, s->HotKey->Event, action);
            }
            if (s->HotKey->Exit) {
                *changed = memcmp(s->Buffer, s->Saved, (size_t)s->Count * s->Size) != 0 ? 1 : 0;
                return;
            }
        }
    }
}

KOR_STATUS PimShowMemoryBuffer(void* buffer, uint32_t count, uint32_t base, uint32_t first, const PIM_EXTRA_KEY* hotKey,
                               uint32_t rows, bool readOnly, const char* title, uint32_t elementBits, uint32_t flags,
                               uint8_t* changed) {
    uint8_t ignored = 0;
    changed = changed != NULL ? changed : &ignored;
    *changed = 0;
    if (buffer == NULL || count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    PIM_MEMORY_SCREEN* s = (PIM_MEMORY_SCREEN*)KOR_ALLOCATE(sizeof(PIM_MEMORY_SCREEN));
    if (s == NULL) {
        return PIM_STATUS_ALLOCATION_FAILED;
    }
    memset(s, 0, sizeof *s);
    s->Buffer = (uint8_t*)buffer;
    s->Count = count;
    s->Base = base;
    s->First = first < count ? first : 0;
    s->Flags = flags;
    s->ReadOnly = readOnly;
    s->HotKey = hotKey;
    KOR_STATUS status = _PimMemoryGeometry(s, elementBits, rows);
    if (status != KOR_SUCCESS) {
        KOR_FREE(s);
        return status;
    }
    if (title == NULL) {
        KorPrintStringFormattedSafe(s->Title, sizeof s->Title, "%s", "[ Memory Buffer ]");
    } else {
        char pattern[16];
        KorPrintStringFormattedSafe(pattern, sizeof pattern, "[ %%.%ds ]", (int)PIM_MOST_TITLE);
        KorPrintStringFormattedSafe(s->Title, sizeof s->Title, pattern, title);
    }
    s->Saved = (uint8_t*)KOR_ALLOCATE((size_t)count * s->Size);
    const uint32_t fieldRows = s->Rows < PIM_MOST_FIELD_ROWS ? s->Rows : PIM_MOST_FIELD_ROWS;
    s->Fields = (PIM_OBJECT*)KOR_ALLOCATE((size_t)s->PerRow * (fieldRows > 0 ? fieldRows : 1) * sizeof(PIM_OBJECT));
    if (s->Saved == NULL || s->Fields == NULL) {
        KOR_FREE(s->Saved);
        KOR_FREE(s->Fields);
        KOR_FREE(s);
        return PIM_STATUS_ALLOCATION_FAILED;
    }
    memcpy(s->Saved, s->Buffer, (size_t)count * s->Size);
    s->Rows = fieldRows;
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    PimSetForegroundColor(scheme->WindowForeground);
    PimSetBackgroundColor(scheme->WindowBackground);
    PimClearScreen();
    PIM_BOX box = {};
    box.Top = (uint8_t)s->Top;
    box.Left = (uint8_t)s->Left;
    box.Bottom = (uint8_t)s->Bottom;
    box.Right = (uint8_t)s->Right;
    box.UseScheme = 1;
    box.Title = s->Title;
    PimDrawBox(&box);
    PimSetForegroundColor(scheme->WindowForeground);
    PimSetBackgroundColor(scheme->WindowBackground);
    if (s->Rows > 0) {
        _PimLinkFields(s);
        _PimPlaceButtons(s);
        _PimDrawGrid(s);
        _PimTrimLinks(s);
        _PimRunMemoryScreen(s, changed);
    }
    KOR_FREE(s->Fields);
    KOR_FREE(s->Saved);
    KOR_FREE(s);
    return KOR_SUCCESS;
}

static uint32_t _PimFlags(const uint32_t* flags) { return flags != NULL ? *flags : 0; }

KOR_STATUS PimShowMemoryBytesAt(void* buffer, uint32_t count, uint32_t base, uint32_t first, uint32_t rows,
                                bool readOnly, const char* title, const uint32_t* flags, uint8_t* changed) {
    return PimShowMemoryBuffer(buffer, count, base, first, NULL, rows, readOnly, title, 8, _PimFlags(flags), changed);
}

KOR_STATUS PimShowMemoryBufferEx(void* buffer, uint32_t count, uint32_t first, const PIM_EXTRA_KEY* hotKey,
                                 uint32_t rows, bool readOnly, const char* title, uint32_t elementBits,
                                 const uint32_t* flags, uint8_t* changed) {
    return PimShowMemoryBuffer(buffer, count, 0, first, hotKey, rows, readOnly, title, elementBits, _PimFlags(flags),
                               changed);
}

#define PIM_MEMORY_FORM(name, bits)                                                                                    \
    KOR_STATUS PimShowMemory##name(void* buffer, uint32_t count, uint32_t first, uint32_t rows, bool readOnly,         \
                                   const char* title, const uint32_t* flags, uint8_t* changed) {                       \
        return PimShowMemoryBuffer(buffer, count, 0, first, NULL, rows, readOnly, title, bits, _PimFlags(flags),       \
                                   changed);                                                                           \
    }                                                                                                                  \
    KOR_STATUS PimShowMemory##name##WithKey(void* buffer, uint32_t count, uint32_t first, const PIM_EXTRA_KEY* hotKey, \
                                            uint32_t rows, bool readOnly, const char* title, const uint32_t* flags,    \
                                            uint8_t* changed) {                                                        \
        return PimShowMemoryBuffer(buffer, count, 0, first, hotKey, rows, readOnly, title, bits, _PimFlags(flags),     \
                                   changed);                                                                           \
    }
PIM_MEMORY_FORM(Bytes, 8)
PIM_MEMORY_FORM(Words, 16)
PIM_MEMORY_FORM(Dwords, 32)
PIM_MEMORY_FORM(Qwords, 64)
#undef PIM_MEMORY_FORM
