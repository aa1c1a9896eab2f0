// Register list screens: a caller's list of named registers (or bit-fields) of one adapter
// in one or two columns, read through the access layer on every draw, edited in place and
// written back by read-modify-write, with the PHY details pane and a dump to a text file.
#include <cstdio>
#include <cstring>

#include "kor_adapter.h"
#include "kor_mac_type_facts.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "pim_device_screens.h"

namespace {

constexpr uint32_t PIM_MOST_WIDTH = 75;
constexpr uint32_t PIM_ONE_COLUMN_MOST = 20;
constexpr uint32_t PIM_WINDOW_BOTTOM = 23;
constexpr uint32_t PIM_WINDOW_RIGHT = 79;
constexpr uint32_t PIM_PHY_WINDOW_RIGHT = 58;
constexpr uint32_t PIM_FOOTER_ROW = 22;
constexpr uint32_t PIM_STATUS_ROW = 1;
constexpr uint32_t PIM_PANE_COLUMN = 33;
constexpr uint32_t PIM_PHY_ID_RESET_PAGE = 0x02A80380;  // the PHY whose page register must be cleared first
constexpr uint32_t PIM_PHY_PAGE_REGISTER = 31;
constexpr uint32_t PIM_NO_PHY = 0xFFFFFFFF;
constexpr uint32_t PIM_MIXED_VALUE_AREA = 8;
constexpr uint16_t PIM_COMMAND_F3 = 0xF300, PIM_COMMAND_F5 = 0xF500, PIM_COMMAND_F7 = 0xF700, PIM_COMMAND_F8 = 0xF800,
                   PIM_COMMAND_F9 = 0xF900;

// Layout of a register space: the first row, the offset and value column widths, the
// value digits of a whole register and the offset digits on screen.
struct PIM_SPACE_LAYOUT {
    uint32_t Space;
    uint32_t FirstRow;
    uint32_t OffsetWidth;
    uint32_t ValueWidth;
    uint32_t Digits;
    uint32_t OffsetDigits;
};

const PIM_SPACE_LAYOUT PIM_SPACE_LAYOUTS[] = {
    {PIM_SPACE_MAC, 2, 8, 8, 8, 5},       {PIM_SPACE_PHY, 4, 6, 4, 4, 4},       {PIM_SPACE_MPHY, 2, 11, 8, 8, 8},
    {PIM_SPACE_PCI, 2, 8, 8, 8, 5},       {PIM_SPACE_ANALOG, 2, 6, 2, 2, 4},    {PIM_SPACE_AUXILIARY, 2, 8, 8, 8, 5},
    {PIM_SPACE_EEPROM, 4, 6, 4, 4, 4},    {PIM_SPACE_PCI_DWORD, 2, 8, 8, 8, 5}, {PIM_SPACE_MIXED, 2, 7, 8, 8, 5},
    {PIM_SPACE_MAC_SHORT, 2, 8, 8, 8, 4}, {PIM_SPACE_QRHB_SB, 2, 11, 8, 8, 8},
};

// Dump headings per space; no heading means nothing is written.
struct PIM_DUMP_FORMAT {
    uint32_t Space;
    const char* Heading;
    const char* Columns;
    bool WithName;
    const char* OffsetFormat;
};

const PIM_DUMP_FORMAT PIM_DUMP_FORMATS[] = {
    {PIM_SPACE_MAC, "MAC Registers\n", "Offset   Value     Description\n", true, "%05X"},
    {PIM_SPACE_AUXILIARY, "MAC Registers\n", "Offset   Value     Description\n", true, "%05X"},
    {PIM_SPACE_PHY, "PHY Registers\n", "Offset   Value\n", false, "%05X"},
    {PIM_SPACE_MPHY, "mPHY Registers\n", "Offset      Value\n", false, "%08X"},
    {PIM_SPACE_QRHB_SB, "QRHB SB Registers\n", "Offset      Value\n", false, "%08X"},
    {PIM_SPACE_PCI, "Pci Registers\n", "Offset   Value     Description\n", true, "%05X"},
    {PIM_SPACE_ANALOG, "Analog Registers\n", "Offset   Value     Description\n", true, "%05X"},
    {PIM_SPACE_EEPROM, "EEPROM Values\n", "Offset   Value     Description\n", true, "%05X"},
    {PIM_SPACE_PCI_DWORD, "Pci(e) Registers\n", "Offset   Value     Description\n", true, "%05X"},
    {PIM_SPACE_MIXED, "Register Contents\n", "Offset   Value     Description\n", true, "%05X"},
};

struct PIM_PHY_VENDOR {
    uint32_t High;
    const char* Line;
    bool Revision;  // the PHY firmware version's first word on the next row
};

const PIM_PHY_VENDOR PIM_PHY_VENDORS[] = {
    {0x0013, "PHY Vendor:   Ostra-L1", false},  {0x004D, "PHY Vendor:   Ostra-Zaz", false},
    {0x00A1, "PHY Vendor:   Ostra-Tn", true},   {0x0141, "PHY Vendor:   Ostra-M", false},
    {0x0154, "PHY Vendor:   Ostra", false},     {0x02A8, "PHY Vendor:   Ostra", false},
    {0x0342, "PHY Vendor:   Ostra-Al", true},   {0x03A1, "PHY Vendor:   Ostra-AQ", true},
    {0x67C9, "PHY Vendor:   Ostra-CHD", false},
};

}  // namespace

static const PIM_SPACE_LAYOUT* _PimSpaceLayout(uint32_t space) {
    for (const PIM_SPACE_LAYOUT& layout : PIM_SPACE_LAYOUTS) {
        if (layout.Space == space) {
            return &layout;
        }
    }
    return NULL;
}

static bool _PimIsEntrySpace(uint32_t space) { return space != PIM_SPACE_MIXED && _PimSpaceLayout(space) != NULL; }

// The page (or sideband port) an entry is read and written with.
static uint32_t _PimEntryPage(const PIM_REGISTER_SCREEN* screen, const PIM_REGISTER_ENTRY* entry) {
    if (screen->Space == PIM_SPACE_MIXED) {
        return entry->Page;
    }
    switch (entry->Space) {
    case PIM_SPACE_PHY:
    case PIM_SPACE_ANALOG: return PimPhyPage;
    case PIM_SPACE_QRHB_SB: return PimSidebandPort;
    default: return 0;
    }
}

// ---- Value fields ---------------------------------------------------------------------------
static PIM_REGISTER_SCREEN* _pimRunningScreen = NULL;

static bool _PimWriteEntry(PIM_OBJECT* field) {
    PIM_REGISTER_ENTRY* entry = (PIM_REGISTER_ENTRY*)field->UserData;
    PIM_REGISTER_SCREEN* screen = _pimRunningScreen;
    if (entry == NULL || screen == NULL) {
        PimMessageBox("Wrong Control.");
        return false;
    }
    return PimWriteRegisterField(field, screen->Handle, entry->Space, _PimEntryPage(screen, entry),
                                 entry->Offset + PimRegisterBase, entry->FirstBit, entry->BitCount);
}

// Enter on a value field: the bit pop-up on its text, and the field is written.
static void _PimEditEntry(PIM_OBJECT* field) {
    PimEditValueField(field);
    _PimWriteEntry(field);
}

// Leaving a value field writes it when it was changed.
static void _PimLeaveEntry(PIM_OBJECT* field) { PimLeaveValueField(field, _PimWriteEntry); }

// ---- Building the screen ----------------------------------------------------------------------
PIM_REGISTER_SCREEN* PimCreateRegisterScreen(KOR_ADAPTER_HANDLE handle, uint32_t space, uint32_t columnMode,
                                             const char* title, const PIM_EXTRA_KEY* hotKey, bool readOnly) {
    auto* screen = (PIM_REGISTER_SCREEN*)KOR_ALLOCATE(sizeof(PIM_REGISTER_SCREEN));
    if (screen == NULL) {
        return NULL;
    }
    memset(screen, 0, sizeof *screen);
    screen->Handle = handle;
    screen->Space = space;
    screen->ColumnMode = columnMode;
    screen->ReadOnly = readOnly;
    screen->HotKey = hotKey;
    char pattern[16];
    KorPrintStringFormattedSafe(pattern, sizeof pattern, "[ %%.%ds ]", (int)PIM_MOST_WIDTH);
    KorPrintStringFormattedSafe(screen->Title, sizeof screen->Title, pattern, title != NULL ? title : "");
    return screen;
}

KOR_STATUS PimAddRegisterEntry(PIM_REGISTER_SCREEN* screen, uint32_t offset, uint32_t page, uint8_t firstBit,
                               uint8_t bitCount, uint32_t entrySpace, const char* name, bool showName,
                               bool showOffset) {
    if (screen == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    auto* entry = (PIM_REGISTER_ENTRY*)KOR_ALLOCATE(sizeof(PIM_REGISTER_ENTRY));
    if (entry == NULL) {
        return PIM_STATUS_ALLOCATION_FAILED;
    }
    memset(entry, 0, sizeof *entry);
    KorPrintStringFormattedSafe(entry->Name, sizeof entry->Name, "%s", name != NULL ? name : "");
    entry->ShowName = showName;
    entry->ShowOffset = showOffset;
    KorPrintStringFormattedSafe(entry->OffsetText, sizeof entry->OffsetText, "%u", offset);
    entry->Offset = offset;
    entry->Page = page;
    entry->FirstBit = firstBit;
    entry->BitCount = bitCount;
    entry->Space = screen->Space == PIM_SPACE_MIXED ? entrySpace : screen->Space;
    PIM_OBJECT* field = &entry->Field;
    PimInitializeObject(field, PIM_OBJECT_BUTTON, true);
    field->Id = offset;
    field->UserData = entry;
    field->Cancel = PimActionExit;
    field->OnKey = PimActionCommandKey;
    if (!screen->ReadOnly) {
        field->Activate = _PimEditEntry;
        field->Leave = _PimLeaveEntry;
    }
    // Appended at the end of the list, which is a ring through First->Previous.
    if (screen->First == NULL) {
        screen->First = entry;
        entry->Next = entry->Previous = NULL;
    } else {
        PIM_REGISTER_ENTRY* last = screen->First;
        while (last->Next != NULL) {
            last = last->Next;
        }
        last->Next = entry;
        entry->Previous = last;
    }
    screen->Count++;
    return KOR_SUCCESS;
}

KOR_STATUS PimAddMacRegisterEntry(PIM_REGISTER_SCREEN* screen, uint32_t offset, const char* name, bool showOffset,
                                  bool showName) {
    return PimAddRegisterEntry(screen, offset, 0, 0, 0, PIM_SPACE_MAC, name, showName, showOffset);
}

KOR_STATUS PimFreeRegisterScreen(PIM_REGISTER_SCREEN* screen) {
    if (screen == NULL) {
        return KOR_SUCCESS;
    }
    PIM_REGISTER_ENTRY* entry = screen->First;
    while (entry != NULL) {
        PIM_REGISTER_ENTRY* next = entry->Next;
        KOR_FREE(entry);
        entry = next;
    }
    KOR_FREE(screen);
    return KOR_SUCCESS;
}

// ---- Layout ------------------------------------------------------------------------------------
// The value digits of an entry: its bit-field's digits, at most those of its space.
static uint8_t _PimEntryDigits(const PIM_REGISTER_ENTRY* entry) {
    const PIM_SPACE_LAYOUT* layout = _PimSpaceLayout(entry->Space);
    const uint32_t whole = layout != NULL ? layout->Digits : 8;
    if (entry->BitCount == 0) {
        return (uint8_t)whole;
    }
    const uint32_t digits = PimGetBitFieldDigits(entry->BitCount);
    return (uint8_t)(digits < whole ? digits : whole);
}

static uint32_t _PimLongestName(PIM_REGISTER_ENTRY* from, uint32_t count) {
    uint32_t longest = 0;
    for (uint32_t i = 0; i < count && from != NULL; i++, from = from->Next) {
        if (from->ShowName) {
            const uint32_t length = (uint32_t)strlen(from->Name);
            longest = length > longest ? length : longest;
        }
    }
    return longest;
}

KOR_STATUS PimLayoutRegisterScreen(PIM_REGISTER_SCREEN* screen) {
    if (screen == NULL || screen->First == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    const PIM_SPACE_LAYOUT* layout = _PimSpaceLayout(screen->Space);
    if (layout == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    bool names = false, offsets = false;
    uint32_t count = 0;
    for (PIM_REGISTER_ENTRY* e = screen->First; e != NULL; e = e->Next, count++) {
        names = names || e->ShowName;
        offsets = offsets || e->ShowOffset;
        if (screen->Space == PIM_SPACE_MIXED && !_PimIsEntrySpace(e->Space)) {
            return KOR_INVALID_PARAMETER;
        }
    }
    screen->Count = count;
    uint32_t columns = screen->ColumnMode;
    if (columns == 0) {
        const bool tall = screen->Space == PIM_SPACE_PHY || screen->Space == PIM_SPACE_EEPROM;
        columns = (tall ? count + 2 : count) <= PIM_ONE_COLUMN_MOST ? 1 : 2;
    } else if (columns != 1 && columns != 2) {
        return KOR_SUCCESS;  // an unknown mode is kept and nothing is laid out
    }
    const uint32_t L = layout->OffsetWidth, V = layout->ValueWidth;
    const uint32_t left = columns == 2 ? count / 2 : count;
    const uint32_t A = _PimLongestName(screen->First, left);
    PIM_REGISTER_ENTRY* rightFirst = screen->First;
    for (uint32_t i = 0; i < left && rightFirst != NULL; i++) {
        rightFirst = rightFirst->Next;
    }
    const uint32_t B = columns == 2 ? _PimLongestName(rightFirst, count - left) : 0;
    uint32_t needed = columns == 2 ? A + B + 2 * V + 4 + (offsets ? 2 * L : 0) : V + A + 4 + (offsets ? L : 0);
    if ((names || columns == 2) && needed > PIM_MOST_WIDTH) {
        PimMessageBox("Internal Error: Screen exceeds horizontal columns by %d characters",
                      (int)(needed - PIM_MOST_WIDTH));
        return PIM_STATUS_SCREEN_TOO_WIDE;
    }
    uint32_t index = 0;
    PIM_REGISTER_ENTRY* previous = NULL;
    PIM_REGISTER_ENTRY* entries[2] = {screen->First, rightFirst};
    for (PIM_REGISTER_ENTRY* e = screen->First; e != NULL; e = e->Next, index++) {
        const bool second = index >= left;
        const uint32_t row = layout->FirstRow + (second ? index - left : index);
        e->NameRow = e->OffsetRow = (uint8_t)row;
        e->NameColumn = (uint8_t)(second ? A + L + V + 6 : 2);
        e->OffsetColumn = (uint8_t)(second ? A + B + L + V + 7 : A + 3);
        uint32_t valueColumn = second ? A + B + 2 * L + V + 8 : A + L + 4;
        e->Width = _PimEntryDigits(e);
        if (screen->Space == PIM_SPACE_MIXED) {
            valueColumn += PIM_MIXED_VALUE_AREA - e->Width;
        }
        PIM_OBJECT* field = &e->Field;
        field->Row = (uint8_t)row;
        field->Column = (uint8_t)valueColumn;
        field->Width = e->Width;
        // Up and Down in a ring through every entry; across to the entry count/2 away.
        if (previous != NULL) {
            previous->Field.Down = field;
            field->Up = &previous->Field;
        }
        previous = e;
    }
    if (previous != NULL && !screen->ReadOnly) {
        previous->Field.Down = &screen->First->Field;
        screen->First->Field.Up = &previous->Field;
    }
    if (columns == 2) {
        uint32_t i = 0;
        PIM_REGISTER_ENTRY* across = entries[1];
        for (PIM_REGISTER_ENTRY* e = screen->First; e != NULL && i < left; e = e->Next, i++) {
            if (across == NULL) {
                break;
            }
            e->Field.Next = e->Field.Previous = &across->Field;
            across->Field.Next = across->Field.Previous = &e->Field;
            across = across->Next;
        }
    }
    screen->ColumnMode = columns;
    screen->LaidOut = 1;
    return KOR_SUCCESS;
}

// ---- Drawing -----------------------------------------------------------------------------------
// Prints a name that may carry one number conversion for the entry's index: integer
// conversions (with flags and a width) take the index, "%%" is a percent sign, and any other
// conversion is printed as it stands, so that a name can never read arguments it has not got.
static void _PimFormatName(const char* name, uint32_t index, char* out, uint32_t size) {
    uint32_t used = 0;
    for (const char* p = name; *p != '\0' && used + 1 < size;) {
        if (*p != '%') {
            out[used++] = *p++;
            continue;
        }
        if (p[1] == '%') {
            out[used++] = '%';
            p += 2;
            continue;
        }
        const char* q = p + 1;
        while (*q != '\0' && strchr("-+ 0#", *q) != NULL) {
            q++;
        }
        while (*q >= '0' && *q <= '9') {
            q++;
        }
        if (*q != '\0' && strchr("diuxX", *q) != NULL) {
            char spec[16];
            const size_t length = (size_t)(q - p + 1);
            if (length < sizeof spec) {
                memcpy(spec, p, length);
                spec[length] = '\0';
                char number[PIM_REGISTER_NAME_SIZE];
                KorPrintStringFormattedSafe(number, sizeof number, spec, index);
                for (const char* n = number; *n != '\0' && used + 1 < size; n++) {
                    out[used++] = *n;
                }
                p = q + 1;
                continue;
            }
        }
        out[used++] = *p++;
    }
    out[used] = '\0';
}

static void _PimDrawPhyPane(PIM_REGISTER_SCREEN* screen) {
    KOR_ADAPTER_HANDLE handle = screen->Handle;
    const uint32_t address = KorGetPhyAddress(handle);
    uint32_t id = 0;
    KorGetPhyId(handle, &id);
    if (id == PIM_PHY_ID_RESET_PAGE) {
        KorWritePhyRegister16(handle, PIM_PHY_PAGE_REGISTER, 0);
    }
    PimPrintAt(2, 3, "[PHY Registers]");
    PimPrintAt(2, PIM_PANE_COLUMN, "[PHY Details]");
    if (address == PIM_NO_PHY) {
        PimPrintAt(4, PIM_PANE_COLUMN, "No PHY Found");
        return;
    }
    PimPrintAt(4, PIM_PANE_COLUMN, "PHY Address:  0x%08X", address);
    PimPrintAt(5, PIM_PANE_COLUMN, "PHY OUI:      0x%06X", id >> 10);
    PimPrintAt(6, PIM_PANE_COLUMN, "PHY Model:    0x%02X", (id >> 4) & 0x3F);
    PimPrintAt(7, PIM_PANE_COLUMN, "PHY Revision: 0x%01X", id & 0xF);
    const uint32_t high = id >> 16;
    const PIM_PHY_VENDOR* vendor = NULL;
    for (const PIM_PHY_VENDOR& v : PIM_PHY_VENDORS) {
        if (v.High == high) {
            vendor = &v;
        }
    }
    if (vendor == NULL) {
        PimPrintAt(8, PIM_PANE_COLUMN, "PHY Vendor:   Other %04x", high);
    } else {
        PimPrintAt(8, PIM_PANE_COLUMN, "%s", vendor->Line);
        if (vendor->Revision) {
            uint16_t version[4] = {};
            KorGetPhyFirmwareVersion(handle, version);
            PimPrintAt(9, PIM_PANE_COLUMN, "PHY Rev:      %04x", version[0]);
        }
    }
    PimPrintAt(10, PIM_PANE_COLUMN, "PHY Page:     0x%X", PimPhyPage);
    PimPrintAt(21, 2, "[F7] Set PHY Page  [F8] Set Phy Address [F9] Set Offset");
}

static void _PimOffsetText(const PIM_REGISTER_SCREEN* screen, const PIM_REGISTER_ENTRY* entry, uint32_t offset,
                           char* text, uint32_t size) {
    const PIM_SPACE_LAYOUT* layout = _PimSpaceLayout(screen->Space);
    if (screen->Space == PIM_SPACE_MAC_SHORT) {
        offset &= 0x7FFFFFFF;
    }
    (void)entry;
    KorPrintStringFormattedSafe(text, size, "0x%0*X", (int)layout->OffsetDigits, offset);
}

// Reads every entry and draws the screen; the status of the first failed read is shown
// on the status row, so that a value 0 is never taken for what the register holds.
static void _PimDrawRegisterScreen(PIM_REGISTER_SCREEN* screen) {
    KOR_STATUS firstFailure = KOR_SUCCESS;
    uint32_t failedOffset = 0;
    for (PIM_REGISTER_ENTRY* e = screen->First; e != NULL; e = e->Next) {
        const uint32_t offset = e->Offset + PimRegisterBase;
        uint32_t value = 0;
        e->ReadStatus = PimReadRegister(screen->Handle, e->Space, _PimEntryPage(screen, e), offset, &value);
        if (e->ReadStatus != KOR_SUCCESS) {
            value = 0;
            if (firstFailure == KOR_SUCCESS) {
                firstFailure = e->ReadStatus;
                failedOffset = offset;
            }
        }
        e->Value = PimGetBitField(value, e->FirstBit, e->BitCount);
        KorPrintStringFormattedSafe(e->Field.Text, sizeof e->Field.Text, "%0*X", (int)e->Width, e->Value);
        e->Field.Text[e->Width] = '\0';
        e->Field.Changed = 0;
    }
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    PimSetForegroundColor(scheme->WindowForeground);
    PimSetBackgroundColor(scheme->WindowBackground);
    PimClearScreen();
    PIM_BOX box = {};
    box.Bottom = PIM_WINDOW_BOTTOM;
    box.Right = (uint8_t)(screen->Space == PIM_SPACE_PHY ? PIM_PHY_WINDOW_RIGHT : PIM_WINDOW_RIGHT);
    box.UseScheme = 1;
    box.Title = screen->Title;
    PimDrawBox(&box);
    PimSetForegroundColor(scheme->WindowForeground);
    PimSetBackgroundColor(scheme->WindowBackground);
    if (screen->Space == PIM_SPACE_PHY) {
        _PimDrawPhyPane(screen);
    }
    uint32_t index = 0;
    for (PIM_REGISTER_ENTRY* e = screen->First; e != NULL; e = e->Next, index++) {
        if (e->ShowName) {
            char name[PIM_REGISTER_NAME_SIZE];
            _PimFormatName(e->Name, index, name, sizeof name);
            PimPrintAt(e->NameRow, e->NameColumn, "%s", name);
        }
        if (e->ShowOffset) {
            char text[PIM_REGISTER_NAME_SIZE];
            _PimOffsetText(screen, e, e->Offset + PimRegisterBase, text, sizeof text);
            PimPrintAt(e->OffsetRow, e->OffsetColumn, "%s", text);
        }
    }
    for (PIM_REGISTER_ENTRY* e = screen->First; e != NULL; e = e->Next) {
        e->Field.Focused = 0;
        PimDrawObject(&e->Field);
    }
    if (firstFailure != KOR_SUCCESS) {
        PimPrintAt(PIM_STATUS_ROW, 2, "Read of 0x%X failed: status 0x%08X", failedOffset, firstFailure);
    }
    if (screen->HotKey != NULL) {
        PimPrintAt(PIM_FOOTER_ROW, 2, "[F3] Dump to File  [F5] Refresh Screen  %s %s [ESC] Exit", screen->HotKey->Label,
                   screen->HotKey->SecondLabel);
    } else {
        PimPrintAt(PIM_FOOTER_ROW, 2, "[F3] Dump to File  [F5] Refresh Screen  [ESC] Exit");
    }
}

// ---- Dump --------------------------------------------------------------------------------------
static void _PimDumpRegisterScreen(PIM_REGISTER_SCREEN* screen) {
    FILE* file = PimAskForOutputFile("Please enter filename to dump contents:", "Cannot open file for writing.");
    if (file == NULL) {
        return;
    }
    PimPrintStatusLine("Dumping Contents...");
    const PIM_DUMP_FORMAT* format = NULL;
    for (const PIM_DUMP_FORMAT& f : PIM_DUMP_FORMATS) {
        if (f.Space == screen->Space) {
            format = &f;
        }
    }
    if (format != NULL) {
        fputs(format->Heading, file);
        fputs(format->Columns, file);
        for (PIM_REGISTER_ENTRY* e = screen->First; e != NULL; e = e->Next) {
            char offset[16];
            KorPrintStringFormattedSafe(offset, sizeof offset, format->OffsetFormat, e->Offset);
            if (format->WithName) {
                fprintf(file, "0x%s  %s  %s\n", offset, e->Field.Text, e->Name);
            } else {
                fprintf(file, "0x%s  %s\n", offset, e->Field.Text);
            }
        }
    }
    KorCloseFile(file);
    PimClearStatusLine("Dumping Contents...");
}

// ---- The screen loop -------------------------------------------------------------------------
// A hexadecimal answer of an input box preset with `current`; empty gives 0.
static uint16_t _PimAskHex(const char* prompt, uint32_t current) {
    char preset[16];
    KorPrintStringFormattedSafe(preset, sizeof preset, "%X", current);
    const char* answer = PimInputBox(prompt, preset, true, PIM_MESSAGE_COLOR_SCHEME);
    return answer == NULL || answer[0] == '\0' ? 0 : (uint16_t)PimHexStringToUint64(answer);
}

// The action a read-only screen takes from the keys it reads itself.
static uint16_t _PimReadOnlyAction(const PIM_REGISTER_SCREEN* screen) {
    bool f7 = false;
    for (;;) {
        PIM_KEY key = {};
        if (PimGetKey(&key) != KOR_SUCCESS) {
            return PIM_ACTION_EXIT;
        }
        if (key.Ordinary) {
            continue;
        }
        switch (key.Code) {
        case PIM_KEY_ESCAPE: return PIM_ACTION_EXIT;
        case PIM_KEY_F3: return PIM_COMMAND_F3;
        case PIM_KEY_F5: return PIM_COMMAND_F5;
        case PIM_KEY_F8: return PIM_COMMAND_F8;
        case PIM_KEY_F9: return PIM_COMMAND_F9;
        case PIM_KEY_F7: f7 = true; continue;  // recorded only: the next key decides
        default: break;
        }
        if (screen->HotKey != NULL && key.Code == screen->HotKey->Key) {
            return (uint16_t)screen->HotKey->ActionCode;
        }
        (void)f7;
    }
}

KOR_STATUS PimRunRegisterScreen(KOR_ADAPTER_HANDLE handle, PIM_REGISTER_DESCRIPTOR* descriptors, uint32_t count,
                                const char* title, uint32_t space, const PIM_EXTRA_KEY* hotKey, bool readOnly) {
    if (descriptors == NULL || count == 0 || _PimSpaceLayout(space) == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_DEVICE_LOCATION location = {};
    KorGetAdapterLocation(handle, &location);
    const uint32_t module = KorGetDeviceModuleId(&location);
    PimActionCode = PIM_ACTION_NONE;
    PIM_REGISTER_SCREEN* screen = PimCreateRegisterScreen(handle, space, 0, title, hotKey, readOnly);
    if (screen == NULL) {
        return 3;
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < count && status == KOR_SUCCESS; i++) {
        const PIM_REGISTER_DESCRIPTOR& d = descriptors[i];
        status = PimAddRegisterEntry(screen, d.Offset, d.Page, d.FirstBit, d.BitCount, d.Space, d.Name, true, true);
    }
    if (status == KOR_SUCCESS) {
        status = PimLayoutRegisterScreen(screen);
    }
    PIM_REGISTER_SCREEN* outer = _pimRunningScreen;
    _pimRunningScreen = screen;
    while (status == KOR_SUCCESS) {
        _PimDrawRegisterScreen(screen);
        uint16_t action;
        if (!readOnly) {
            PimActionCode = PIM_ACTION_NONE;
            const uint32_t event = PimRunObjects(&screen->First->Field);
            action = event == PIM_EVENT_INPUT_ENDED ? PIM_ACTION_EXIT : PimActionCode;
        } else {
            action = _PimReadOnlyAction(screen);
        }
        PimActionCode = PIM_ACTION_NONE;
        if (action == PIM_ACTION_EXIT) {
            break;
        }
        if (action == PIM_COMMAND_F3) {
            _PimDumpRegisterScreen(screen);
        } else if (hotKey != NULL && action == hotKey->ActionCode) {
            if (hotKey->Action != NULL) {
                hotKey->Action(hotKey, hotKey->Event, action);
            }
            if (hotKey->Exit) {
                break;
            }
        } else if (space == PIM_SPACE_PHY && action == PIM_COMMAND_F7) {
            PimPhyPage = _PimAskHex("Enter PHY Page in Hexadecimal", PimPhyPage);
        } else if (space == PIM_SPACE_PHY && action == PIM_COMMAND_F8) {
            if (KorFamilyHasTrait(module, KOR_FAMILY_TRAIT_PHY_ADDRESS_SELECTABLE)) {
                PimPhyAddressValue = _PimAskHex("Enter PHY Address in Hexadecimal", PimPhyAddressValue);
                KorSetPhyAddress(handle, PimPhyAddressValue);
            } else {
                PimMessageBox("Not Supported by this adapter");
            }
        } else if (space == PIM_SPACE_PHY && action == PIM_COMMAND_F9) {
            if (KorFamilyHasTrait(module, KOR_FAMILY_TRAIT_PHY_REGISTER_BASE)) {
                PimRegisterBase = _PimAskHex("Enter PHY Register Offset in Hexadecimal", PimRegisterBase);
            } else {
                PimMessageBox("Not Supported by this adapter");
            }
        }
        // Every other action redraws, which reads every register again.
    }
    _pimRunningScreen = outer;
    PimFreeRegisterScreen(screen);
    return status;
}

// ---- Fixed forms ---------------------------------------------------------------------------------
static KOR_STATUS _PimRunFixedSpace(KOR_ADAPTER_HANDLE handle, PIM_REGISTER_DESCRIPTOR* descriptors, uint32_t count,
                                    const char* title, uint32_t space, bool readOnly) {
    if (descriptors == NULL || (title == NULL && !readOnly)) {
        return KOR_INVALID_PARAMETER;
    }
    for (uint32_t i = 0; i < count; i++) {
        descriptors[i].Page = 0;
        descriptors[i].Space = space;
    }
    return PimRunRegisterScreen(handle, descriptors, count, title, space, NULL, readOnly);
}

KOR_STATUS PimShowRegisterList(KOR_ADAPTER_HANDLE handle, PIM_REGISTER_DESCRIPTOR* descriptors, uint32_t count,
                               const PIM_EXTRA_KEY* hotKey, const char* title) {
    return PimRunRegisterScreen(handle, descriptors, count, title, PIM_SPACE_MIXED, hotKey, false);
}

// The fixed forms of one space: every descriptor's page and space set first.
#define PIM_FIXED_SPACE_FORM(name, space, readOnly)                                                  \
    KOR_STATUS name(KOR_ADAPTER_HANDLE handle, PIM_REGISTER_DESCRIPTOR* descriptors, uint32_t count, \
                    const char* title) {                                                             \
        return _PimRunFixedSpace(handle, descriptors, count, title, space, readOnly);                \
    }
PIM_FIXED_SPACE_FORM(PimShowMacRegisters, PIM_SPACE_MAC, false)
PIM_FIXED_SPACE_FORM(PimShowMacRegistersShort, PIM_SPACE_MAC_SHORT, false)
PIM_FIXED_SPACE_FORM(PimShowAuxiliaryRegisters, PIM_SPACE_AUXILIARY, false)
PIM_FIXED_SPACE_FORM(PimViewMacRegisters, PIM_SPACE_MAC, true)
PIM_FIXED_SPACE_FORM(PimViewAuxiliaryRegisters, PIM_SPACE_AUXILIARY, true)
#undef PIM_FIXED_SPACE_FORM

static KOR_STATUS _PimRunPhyList(KOR_ADAPTER_HANDLE handle, const uint32_t* offsets, uint32_t count, const char* title,
                                 bool readOnly) {
    if (offsets == NULL || count == 0) {
        return KOR_INVALID_PARAMETER;
    }
    auto* descriptors = (PIM_REGISTER_DESCRIPTOR*)KOR_ALLOCATE(count * sizeof(PIM_REGISTER_DESCRIPTOR));
    if (descriptors == NULL) {
        return PIM_STATUS_ALLOCATION_FAILED;
    }
    memset(descriptors, 0, count * sizeof(PIM_REGISTER_DESCRIPTOR));
    for (uint32_t i = 0; i < count; i++) {
        descriptors[i].Offset = offsets[i];
        descriptors[i].Space = PIM_SPACE_PHY;
    }
    PimPhyPage = KorFamilyHasTrait(KorGetModuleId(handle), KOR_FAMILY_TRAIT_PHY_SCREEN_PAGE_ONE) ? 1 : 0;
    KOR_STATUS status = PimRunRegisterScreen(handle, descriptors, count, title, PIM_SPACE_PHY, NULL, readOnly);
    KOR_FREE(descriptors);
    return status;
}

KOR_STATUS PimShowPhyRegisters(KOR_ADAPTER_HANDLE handle, const uint32_t* offsets, uint32_t count, const char* title) {
    return _PimRunPhyList(handle, offsets, count, title, false);
}

KOR_STATUS PimViewPhyRegisters(KOR_ADAPTER_HANDLE handle, const uint32_t* offsets, uint32_t count, const char* title) {
    return _PimRunPhyList(handle, offsets, count, title, true);
}

KOR_STATUS PimShowMphyControlRegisters(KOR_ADAPTER_HANDLE handle, const void* ignored, uint32_t count,
                                       const char* title) {
    (void)ignored;
    static const PIM_REGISTER_DESCRIPTOR fields[] = {
        {0x24, 0, 28, 1, PIM_SPACE_MAC, "GBE_MPHY_ADDR_CTRL.set_pll_enable"},
        {0xE0C, 0, 0, 1, PIM_SPACE_MAC, "GBE_MPHY_STAT.pll_locked"},
        {0x24, 0, 18, 2, PIM_SPACE_MAC, "GBE_MPHY_ADDR_CTLR.resp_stat"},
        {0x24, 0, 16, 1, PIM_SPACE_MAC, "GBE_MPHY_ADDR_CTLR.busy"},
        {0x24, 0, 0, 16, PIM_SPACE_MAC, "GBE_MPHY_ADDR_CTLR.addr"},
        {0xE10, 0, 0, 32, PIM_SPACE_MAC, "GBE_MPHY_DATA"},
    };
    constexpr uint32_t fieldCount = sizeof fields / sizeof fields[0];
    if (count < fieldCount) {
        return KOR_INVALID_PARAMETER;
    }
    PIM_REGISTER_DESCRIPTOR copy[fieldCount];
    memcpy(copy, fields, sizeof copy);
    return PimRunRegisterScreen(handle, copy, fieldCount, title, PIM_SPACE_MAC, NULL, false);
}
