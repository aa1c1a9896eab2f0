// The debug-output menu: a full-screen check list of the debug-print categories, which
// switches them on and off in the debug-print mask at once, and the choice of where debug
// output goes (debugger, log file, system log) as far as the platform supports each.
#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "pim_screen_output.h"

namespace {

constexpr const char* PIM_DEFAULT_DEBUG_LOG = "debuglog.log";
constexpr uint32_t PIM_TARGET_DEBUGGER = 0x02;
constexpr uint32_t PIM_TARGET_FILE = 0x08;
constexpr uint32_t PIM_TARGET_SYSLOG = 0x10;
constexpr uint32_t PIM_ONE_COLUMN_MOST = 15;
constexpr uint32_t PIM_COLUMN_ROWS = 17;  // rows 2 to 18, above the mode line
constexpr uint32_t PIM_FIRST_ROW = 2;
constexpr uint32_t PIM_LEFT_COLUMN = 8;
constexpr uint32_t PIM_RIGHT_COLUMN = 48;
constexpr uint32_t PIM_MODE_ROW = 19, PIM_MODE_COLUMN = 4;
constexpr uint32_t PIM_ENTER_ROW = 20;
constexpr uint32_t PIM_F6_ROW = 21, PIM_F7_ROW = 22, PIM_BUTTON_COLUMN = 4;
constexpr uint32_t PIM_HINT_COLUMN = 12;
constexpr uint32_t PIM_WINDOW_LAST_INSIDE = 77;  // the window spans columns 0 to 78
constexpr uint32_t PIM_ALL_CATEGORIES = 0xFFFFFFFF;

enum PIM_DEBUG_MODE : uint32_t { PIM_MODE_DEBUGGER = 0, PIM_MODE_FILE = 1, PIM_MODE_SYSLOG = 2 };

const PIM_DEBUG_CATEGORY PIM_DEBUG_CATEGORIES[] = {
    {"Application Prints", 0x1},
    {"MAC Register Reads", 0x2},
    {"MAC Register Writes", 0x4},
    {"Transmit Setup Flow", 0x8},
    {"Receive Setup Flow", 0x10},
    {"TX/RX Looping Flow", 0x20},
    {"Shared Code", 0x40},
    {"PHY Register Reads", 0x80},
    {"PHY Register Writes", 0x100},
    {"Initialization Flow", 0x200},
    {"Adapter Release Flow", 0x400},
    {"Adapter Reset Flow", 0x800},
    {"Link Reset Flow", 0x1000},
    {"Get Link Flow", 0x2000},
    {"OS Specific Trace", 0x4000},
    {"App Function Trace", 0x8000},
    {"SDK Function Trace", 0x10000},
    {"Kernel Level Debug", 0x20000},
    {"EEPROM Access Flow", 0x40000},
    {"Flash Access Flow", 0x80000},
    {"Diagnostic Test Debug", 0x100000},
    {"Memory Allocation Debug", 0x200000},
    {"Bus Scan Flow", 0x400000},
    {"Diagnostic Failures", 0x800000},
    {"Timesync SV Test Logs", 0x1000000},
    {"Reserved For User", 0x80000000},
};

const char* const PIM_HINTS[] = {
    "- Send debug output to debugger                               ",
    "- Send debug output to file                                   ",
    "- Send debug output to syslog                                 ",
};

struct PIM_DEBUG_MENU {
    const char* LogPath;
    uint32_t Mode;
    bool Debugger, File, Syslog;
    bool HasF7;
};

}  // namespace

static void _PimDrawCheckBox(const PIM_OBJECT* box) {
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    _PimWriteAt(box->Row, box->Column - 4u, "( ) ", 4, scheme->WindowForeground, scheme->WindowBackground);
    if ((KorGetDebugPrintMask() & box->Id) != 0) {
        _PimWriteAt(box->Row, box->Column - 3u, "*", 1, scheme->WindowForeground, scheme->WindowBackground);
    }
}

// Enter on a check box switches its category.
static void _PimToggleCategory(PIM_OBJECT* box) {
    uint32_t mask = KorGetDebugPrintMask();
    KorSetDebugPrintMask((mask & box->Id) != 0 ? mask & ~box->Id : mask | box->Id);
    _PimDrawCheckBox(box);
    PimCurrentControl = box;
}

// The mode F7 would choose next from `mode`, or `mode` when there is no other.
static uint32_t _PimNextMode(const PIM_DEBUG_MENU* menu, uint32_t mode) {
    switch (mode) {
    case PIM_MODE_DEBUGGER: return menu->File ? PIM_MODE_FILE : menu->Syslog ? PIM_MODE_SYSLOG : mode;
    case PIM_MODE_FILE: return menu->Syslog ? PIM_MODE_SYSLOG : menu->Debugger ? PIM_MODE_DEBUGGER : mode;
    default: return menu->Debugger ? PIM_MODE_DEBUGGER : menu->File ? PIM_MODE_FILE : mode;
    }
}

static void _PimDrawModeLines(const PIM_DEBUG_MENU* menu) {
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    char line[PIM_SCREEN_TEXT_SIZE];
    if (menu->Mode == PIM_MODE_FILE) {
        KorPrintStringFormattedSafe(line, sizeof line, "[ESC]   - Exit with current options. (Mode: Output to File %s)",
                                    menu->LogPath);
    } else {
        _PimCopyText(line, sizeof line,
                     menu->Mode == PIM_MODE_SYSLOG
                         ? "[ESC]   - Exit with current options. (Mode: Output to Syslog)           "
                         : "[ESC]   - Exit with current options. (Mode: Output to Debugger)         ",
                     sizeof line - 1);
    }
    // The line stays inside the window (a long log path is cut there) and blanks what a
    // longer line before it left.
    const uint32_t room = PIM_WINDOW_LAST_INSIDE - PIM_MODE_COLUMN + 1;
    uint32_t length = (uint32_t)strlen(line);
    if (length > room) {
        length = room;
    }
    _PimWriteAt(PIM_MODE_ROW, PIM_MODE_COLUMN, line, length, scheme->WindowForeground, scheme->WindowBackground);
    _PimFillAt(PIM_MODE_ROW, PIM_MODE_COLUMN + length, room - length, scheme->WindowForeground,
               scheme->WindowBackground);
    if (menu->HasF7) {
        const char* hint = PIM_HINTS[_PimNextMode(menu, menu->Mode)];
        _PimWriteAt(PIM_F7_ROW, PIM_HINT_COLUMN, hint, (uint32_t)strlen(hint), scheme->WindowForeground,
                    scheme->WindowBackground);
    }
}

static void _PimChangeMode(PIM_DEBUG_MENU* menu) {
    const uint32_t next = _PimNextMode(menu, menu->Mode);
    if (next == menu->Mode) {
        PimMessageBox("%s", menu->Mode == PIM_MODE_DEBUGGER ? "Only output to debug console is supported"
                            : menu->Mode == PIM_MODE_FILE   ? "Only output to file is supported"
                                                            : "Only output to Syslog is supported");
        return;
    }
    if (menu->Mode == PIM_MODE_FILE) {
        KorCloseDebugLogFile();
    }
    if (next == PIM_MODE_FILE) {
        KorOpenDebugLogFile(menu->LogPath);
    }
    if (next == PIM_MODE_SYSLOG) {
        _KorSetDebugPrintDestination(1);
    } else if (menu->Mode == PIM_MODE_SYSLOG) {
        _KorSetDebugPrintDestination(0);
    }
    menu->Mode = next;
}

// Places the check boxes in one or two columns and links them with each other and the
// buttons after them.
static void _PimLayoutCheckBoxes(PIM_OBJECT* boxes, uint32_t count, PIM_OBJECT* f6, PIM_OBJECT* f7) {
    const bool twoColumns = count > PIM_ONE_COLUMN_MOST;
    const uint32_t left = twoColumns ? count / 2 : count;
    for (uint32_t i = 0; i < count; i++) {
        PIM_OBJECT* box = &boxes[i];
        const bool first = i < left;
        box->Row = (uint8_t)(PIM_FIRST_ROW + (first ? i : i - left));
        box->Column = (uint8_t)(first ? PIM_LEFT_COLUMN : PIM_RIGHT_COLUMN);
        const bool top = i == 0 || i == left, bottom = i == left - 1 || i == count - 1;
        box->Up = top ? (f7 != NULL ? f7 : f6) : &boxes[i - 1];
        box->Down = bottom ? f6 : &boxes[i + 1];
        if (twoColumns) {
            // Across to the entry count/2 away, or the last of the other column.
            uint32_t across = first ? i + left : i - left;
            if (across >= count || (!first && across >= left)) {
                across = first ? count - 1 : left - 1;
            }
            box->Next = box->Previous = &boxes[across];
        }
    }
    f6->Up = &boxes[left - 1];
    f6->Down = f7 != NULL ? f7 : &boxes[0];
    if (f7 != NULL) {
        f7->Up = f6;
        f7->Down = &boxes[0];
    }
}

static void _PimInitializeMenuControl(PIM_OBJECT* control, const char* text, uint32_t id) {
    PimInitializeObject(control, PIM_OBJECT_BUTTON, true);
    _PimCopyText(control->Text, sizeof control->Text, text, PIM_SELECTION_TEXT);
    control->Width = (uint8_t)strlen(control->Text);
    control->Id = id;
    control->Cancel = PimActionEscape;
    control->OnKey = PimActionDebugFunctionKey;
}

KOR_STATUS PimShowDebugPrintMenu(const char* logPath, uint8_t* toFile, const PIM_DEBUG_CATEGORY* categories,
                                 uint32_t count) {
    PIM_DEBUG_MENU menu = {};
    menu.LogPath = logPath != NULL ? logPath : PIM_DEFAULT_DEBUG_LOG;
    menu.Mode = toFile != NULL && *toFile != 0 ? PIM_MODE_FILE : PIM_MODE_DEBUGGER;
    uint32_t targets = 0;
    KorGetDebugPrintTargets(&targets);
    if (KorIsDebugLogFileOpen()) {
        KorCloseDebugLogFile();
    }
    menu.Debugger = (targets & PIM_TARGET_DEBUGGER) != 0;
    menu.File = (targets & PIM_TARGET_FILE) != 0;
    menu.Syslog = (targets & PIM_TARGET_SYSLOG) != 0;
    if (!menu.Debugger && !menu.Syslog) {
        menu.Mode = PIM_MODE_FILE;
    }
    menu.HasF7 = menu.Debugger || menu.Syslog;
    // Two columns of 17 rows fit between the title and the mode line.
    if (categories == NULL) {
        count = 0;
    }
    if (count > 2 * PIM_COLUMN_ROWS) {
        count = 2 * PIM_COLUMN_ROWS;
    }
    PIM_OBJECT* controls = count > 0 ? (PIM_OBJECT*)KOR_ALLOCATE(sizeof(PIM_OBJECT) * (count + 2)) : NULL;
    if (controls == NULL) {
        PimMessageBox("Could not allocate memory for Screen Controls");
    } else {
        PIM_OBJECT* f6 = &controls[count];
        PIM_OBJECT* f7 = menu.HasF7 ? &controls[count + 1] : NULL;
        for (uint32_t i = 0; i < count; i++) {
            _PimInitializeMenuControl(&controls[i], categories[i].Name, categories[i].Mask);
            controls[i].Activate = _PimToggleCategory;
        }
        _PimInitializeMenuControl(f6, "[F6]", 0);
        f6->Row = PIM_F6_ROW;
        f6->Column = PIM_BUTTON_COLUMN;
        f6->Activate = PimActionDebugCommit;
        if (f7 != NULL) {
            _PimInitializeMenuControl(f7, "[F7]", 0);
            f7->Row = PIM_F7_ROW;
            f7->Column = PIM_BUTTON_COLUMN;
            f7->Activate = PimActionDebugSave;
        }
        _PimLayoutCheckBoxes(controls, count, f6, f7);

        const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
        PimSetForegroundColor(scheme->WindowForeground);
        PimSetBackgroundColor(scheme->WindowBackground);
        PimClearScreen();
        PIM_BOX window = {};
        window.Bottom = 23;
        window.Right = 78;
        window.UseScheme = 1;
        window.Title = "[Debug Print Options]";
        PimDrawBox(&window);
        _PimDrawModeLines(&menu);
        PimPrintAt(PIM_ENTER_ROW, PIM_MODE_COLUMN, "%s", "[ENTER] - Toggle debug print option On/Off (On = *)");
        PimPrintAt(PIM_F6_ROW, PIM_MODE_COLUMN, "%s", "[F6]    - Toggle all options On/Off");
        for (uint32_t i = 0; i < count + (f7 != NULL ? 2 : 1); i++) {
            PimDrawObject(&controls[i]);
            if (i < count) {
                _PimDrawCheckBox(&controls[i]);
            }
        }

        PIM_OBJECT* current = &controls[0];
        for (;;) {
            PimActionCode = PIM_ACTION_NONE;
            PimCurrentControl = NULL;
            const uint32_t event = PimRunObjects(current);
            const uint16_t code = PimActionCode;
            if (PimCurrentControl != NULL) {
                current = PimCurrentControl;
            }
            if (event == PIM_EVENT_INPUT_ENDED || code == PIM_ACTION_ESCAPE) {
                break;
            }
            if (code == PIM_ACTION_COMMIT) {
                KorSetDebugPrintMask(KorGetDebugPrintMask() != 0 ? 0 : PIM_ALL_CATEGORIES);
                for (uint32_t i = 0; i < count; i++) {
                    _PimDrawCheckBox(&controls[i]);
                }
            } else if (code == PIM_ACTION_SAVE) {
                _PimChangeMode(&menu);
                _PimDrawModeLines(&menu);
            }
        }
        PimActionCode = PIM_ACTION_NONE;
        KOR_FREE(controls);
    }
    const bool file = menu.Mode == PIM_MODE_FILE;
    if (file) {
        KorOpenDebugLogFile(menu.LogPath);
    }
    if (toFile != NULL) {
        *toFile = file ? 1 : 0;
    }
    return KOR_SUCCESS;
}

KOR_STATUS PimShowDefaultDebugPrintMenu(const char* logPath, uint8_t* toFile) {
    return PimShowDebugPrintMenu(logPath, toFile, PIM_DEBUG_CATEGORIES,
                                 sizeof PIM_DEBUG_CATEGORIES / sizeof PIM_DEBUG_CATEGORIES[0]);
}
