// Opens one text-mode screen of the console library on the terminal it runs on, as the
// screen tests name it, and prints "RESULT <what the screen answered>" after the console
// is closed. Run by the screen tests on a pseudo-terminal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "kor_debug.h"
#include "pim.h"

namespace {

std::string arg(int argc, char** argv, int index, const char* fallback = "") {
    return index < argc ? argv[index] : fallback;
}

unsigned number(int argc, char** argv, int index, unsigned fallback = 0) {
    return index < argc ? (unsigned)strtoul(argv[index], nullptr, 0) : fallback;
}

// Waits for one key, so that the test can read the screen first.
void waitForKey() {
    PIM_KEY key;
    PimGetKey(&key);
}

std::string messageBox(int argc, char** argv) {
    return std::to_string(PimMessageBoxEx(arg(argc, argv, 3).c_str(), number(argc, argv, 2), number(argc, argv, 4)));
}

std::string inputBox(int argc, char** argv) {
    const char* answer = PimInputBox(arg(argc, argv, 3).c_str(), arg(argc, argv, 4).c_str(),
                                     arg(argc, argv, 2) == "text", PIM_MESSAGE_COLOR_SCHEME);
    return std::string("[") + answer + "]";
}

// A form: a text field, a decimal field, a hexadecimal field without backspace, a
// bit-string field and the buttons OK and Cancel.
uint32_t _formButton = 99;
void storeButton(PIM_OBJECT* object) { _formButton = object->Id; }

std::string form(int, char**) {
    PimDrawDesktop();
    static PIM_OBJECT objects[6];
    const uint32_t types[6] = {PIM_OBJECT_TEXT, PIM_OBJECT_DECIMAL, PIM_OBJECT_HEX_NO_BACKSPACE,
                               PIM_OBJECT_BITS, PIM_OBJECT_BUTTON,  PIM_OBJECT_BUTTON};
    const char* labels[4] = {"Name:", "Count:", "Hex:", "Bits:"};
    for (int i = 0; i < 6; i++) {
        PimInitializeObject(&objects[i], types[i], true);
    }
    for (int i = 0; i < 4; i++) {
        objects[i].Row = (uint8_t)(3 + i);
        objects[i].Column = 12;
        objects[i].Width = 8;
        PimPrintAt(3u + i, 4, "%s", labels[i]);
    }
    strcpy(objects[2].Text, "AB");
    objects[2].Options = PIM_OBJECT_OPTION_CURSOR_AT_END;
    for (int i = 4; i < 6; i++) {
        objects[i].Row = 9;
        objects[i].Column = (uint8_t)(12 + (i - 4) * 12);
        objects[i].Id = (uint32_t)(i - 4);
        strcpy(objects[i].Text, i == 4 ? "[  OK  ]" : "[CANCEL]");
        objects[i].Width = 8;
        objects[i].Activate = storeButton;
        objects[i].Cancel = storeButton;
    }
    for (int i = 0; i < 6; i++) {
        objects[i].Next = &objects[(i + 1) % 6];
        objects[i].Previous = &objects[(i + 5) % 6];
        if (i < 4) {
            objects[i].Down = &objects[i + 1];
        }
        if (i > 0 && i <= 4) {
            objects[i].Up = &objects[i - 1];
        }
        PimDrawObject(&objects[i]);
    }
    objects[5].Up = &objects[3];
    uint32_t event = PimRunObjects(&objects[0]);
    std::string out = "event=" + std::to_string(event) + " button=" + std::to_string(_formButton);
    for (int i = 0; i < 4; i++) {
        out += std::string(" [") + objects[i].Text + "]" + (objects[i].Changed ? "*" : "");
    }
    return out;
}

std::string progress(int argc, char** argv) {
    PimDrawDesktop();
    static PIM_OBJECT bar, spinner, dots;
    PimInitializeObject(&bar, PIM_OBJECT_PROGRESS_BAR, true);
    bar.Row = 2;
    bar.Column = 1;
    bar.Id = number(argc, argv, 2);
    bar.Style = (uint8_t)number(argc, argv, 3, bar.Style);
    PimDrawObject(&bar);
    PimInitializeObject(&spinner, PIM_OBJECT_INDICATOR, true);
    spinner.Row = 12;
    spinner.Column = 5;
    PimInitializeObject(&dots, PIM_OBJECT_INDICATOR, true);
    dots.Row = 13;
    dots.Column = 5;
    dots.Width = 3;
    for (unsigned i = 0; i < number(argc, argv, 4, 1); i++) {
        PimDrawObject(&spinner);
        PimDrawObject(&dots);
    }
    PimPrintAt(20, 0, "READY");
    waitForKey();
    return "done";
}

std::string box(int argc, char** argv) {
    PimDrawDesktop();
    PIM_COLOR_PAIR border = {PIM_COLOR_CYAN, PIM_COLOR_YELLOW};
    uint32_t inner = PIM_COLOR_GREEN;
    PIM_BOX frame = {};
    frame.Top = (uint8_t)number(argc, argv, 2);
    frame.Left = (uint8_t)number(argc, argv, 3);
    frame.Bottom = (uint8_t)number(argc, argv, 4);
    frame.Right = (uint8_t)number(argc, argv, 5);
    frame.Shadow = (uint8_t)number(argc, argv, 6);
    frame.Fill = 1;
    frame.FillBackground = PIM_COLOR_MAGENTA;
    frame.BorderColors = &border;
    frame.InnerColor = number(argc, argv, 7) ? &inner : nullptr;
    std::string title = arg(argc, argv, 8);
    frame.Title = title.empty() ? nullptr : title.c_str();
    char status[16];
    snprintf(status, sizeof status, "0x%X", PimDrawBox(&frame));
    PimPrintAt(24, 0, "READY");
    waitForKey();
    return status;
}

std::string textWindow(int argc, char** argv) {
    PimDrawDesktop();
    KOR_STATUS status = PimShowTextWindow(arg(argc, argv, 2).c_str(), 0, 0, PIM_COLOR_KEEP, PIM_COLOR_KEEP);
    PimPrintAt(24, 0, "READY");
    waitForKey();
    PimRestoreSavedScreen();
    PimPrintAt(24, 0, "AFTER");
    waitForKey();
    return std::to_string(status);
}

// A list of seven names with their first letters as hot keys and a description each; the
// key x closes the list through a key action.
std::string selection(int argc, char** argv) {
    PimDrawDesktop();
    static PIM_SELECTION_SCREEN screen;
    PimInitializeSelectionScreen(&screen);
    PimSetSelectionLayout(&screen, (uint8_t)number(argc, argv, 2), 0);
    PimSetSelectionHotKeys(&screen, number(argc, argv, 4, 1) != 0);
    PimSetSelectionTitle(&screen, "[ Pick ]");
    const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Romeo"};
    for (uint32_t i = 0; i < 7; i++) {
        PimAddSelectionItem(&screen, names[i], i == number(argc, argv, 3), names[i][0], nullptr);
        std::string about = std::string("About ") + names[i];
        PimSetSelectionItemDescription(&screen, i, about.data());
    }
    PimAddSelectionKeyAction(&screen, PimCloseSelectionScreen, 'x', &screen);
    uint8_t result = 0;
    KOR_STATUS status = PimShowSelectionScreen(&screen, &result);
    int32_t answer = screen.Result;
    PimFreeSelectionScreen(&screen);
    return std::to_string(status) + " " + std::to_string(result) + " " + std::to_string(answer);
}

// A menu from a table; "filtered" shows the first and third rows only; "bar" lays the
// rows out as a menu bar.
std::string menu(int argc, char** argv) {
    static const PIM_MENU_ITEM table[] = {
        {'A', "Add", "Adds an entry"},
        {'D', "Delete", "Deletes the entry"},
        {'a', "Again", "Repeats the last step"},
        {0, "End", nullptr},
    };
    static PIM_SELECTION_SCREEN screen;
    uint8_t result = (uint8_t)number(argc, argv, 3);
    KOR_STATUS status;
    if (arg(argc, argv, 2) == "filtered") {
        const char shown[] = {1, 0, 1};
        status = PimCreateFilteredMenuScreen(&screen, "[ Menu ]", table, shown, &result, true);
    } else if (arg(argc, argv, 2) == "bar") {
        PimDrawDesktop();
        PimInitializeSelectionScreen(&screen);
        PimSetSelectionHotKeys(&screen, true);
        for (int i = 0; i < 3; i++) {
            PimAddSelectionItem(&screen, table[i].Name, i == 0, table[i].HotKey, nullptr);
        }
        status = PimShowMenuBar(&screen, &result);
        PimFreeSelectionScreen(&screen);
    } else {
        status = PimCreateMenuScreen(&screen, "[ Menu ]", table, &result, true);
    }
    return std::to_string(status) + " " + std::to_string(result);
}

// The file-open dialog in the folder given: directories entered, manual entry on or off.
std::string fileDialog(int argc, char** argv) {
    std::string folder = arg(argc, argv, 2);
    if (chdir(folder.c_str()) != 0) {
        return "no folder";
    }
    const char* path = PimOpenFileDialog(nullptr, 0, 0, nullptr, true, true, number(argc, argv, 3) != 0);
    std::string out = path == nullptr ? "(none)" : path;
    return out + " in " + PimGetCurrentDirectory();
}

// The hexadecimal/bit editor (or, beyond eight digits, the line editor) at row 5, column 10
// on the text given.
std::string hexBits(int argc, char** argv) {
    PimDrawDesktop();
    char text[PIM_OBJECT_TEXT_SIZE] = {};
    snprintf(text, sizeof text, "%s", arg(argc, argv, 2).c_str());
    PimSetCursorPosition(5, 10);
    bool confirmed = PimEditHexBitsField(text, number(argc, argv, 3));
    return std::to_string(confirmed) + " " + text + " " + std::to_string(PimActionCode);
}

// The debug-output menu with the built-in categories (or the first of them), the debug
// mask starting at 0x5 and the log in the folder given.
std::string debugMenu(int argc, char** argv) {
    // Host commands that the debug print's set-up runs may complain on the standard error,
    // which is the terminal: they go elsewhere.
    if (chdir(arg(argc, argv, 2).c_str()) != 0 || freopen("stderr.txt", "w", stderr) == nullptr) {
        return "no folder";
    }
    std::string log = "debug.log";
    KorSetDebugPrintMask(0x5);
    uint8_t toFile = (uint8_t)number(argc, argv, 4);
    unsigned count = number(argc, argv, 3, 26);
    if (count == 26) {
        PimShowDefaultDebugPrintMenu(log.c_str(), &toFile);
    } else {
        static const PIM_DEBUG_CATEGORY few[] = {
            {"One", 0x1},      {"Two", 0x2},      {"Three", 0x4},       {"Four", 0x8},        {"Five", 0x10},
            {"Six", 0x20},     {"Seven", 0x40},   {"Eight", 0x80},      {"Nine", 0x100},      {"Ten", 0x200},
            {"Eleven", 0x400}, {"Twelve", 0x800}, {"Thirteen", 0x1000}, {"Fourteen", 0x2000}, {"Fifteen", 0x4000},
        };
        PimShowDebugPrintMenu(log.c_str(), &toFile, few, count < 15 ? count : 15);
    }
    char out[64];
    snprintf(out, sizeof out, "%u 0x%X %d", toFile, KorGetDebugPrintMask(), KorIsDebugLogFileOpen() ? 1 : 0);
    return out;
}

struct SCENARIO {
    const char* Name;
    std::string (*Run)(int argc, char** argv);
};

const SCENARIO SCENARIOS[] = {
    {"message", messageBox},    {"input", inputBox},   {"form", form}, {"progress", progress},     {"box", box},
    {"textwindow", textWindow}, {"select", selection}, {"menu", menu}, {"filedialog", fileDialog}, {"hexbits", hexBits},
    {"debugmenu", debugMenu},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s scenario [arguments]\n", argv[0]);
        return 2;
    }
    for (const SCENARIO& scenario : SCENARIOS) {
        if (strcmp(scenario.Name, argv[1]) == 0) {
            if (PimInitializeFullScreenConsole(false) != KOR_SUCCESS) {
                fprintf(stderr, "no console\n");
                return 3;
            }
            std::string result = scenario.Run(argc, argv);
            PimExitConsole(false);
            printf("\nRESULT %s\n", result.c_str());
            return 0;
        }
    }
    fprintf(stderr, "unknown scenario %s\n", argv[1]);
    return 2;
}
