// The file-open dialog: a list of the working directory's entries in which the user goes
// into folders and up to the parent, picks a file, or types a path.
#include <cstring>

#include "kor_os.h"
#include "pim_screen_output.h"

namespace {

constexpr uint32_t PIM_PATH_SIZE = 1026;  // at most 1,025 characters
constexpr uint8_t PIM_FILE_LIST_ROWS = 16;
constexpr uint8_t PIM_FILE_LIST_WIDTH = 30;
constexpr uint32_t PIM_FOLDER_DESCRIPTION_SIZE = 1500;
const char* const PIM_EVERY_NAME_BUT_DOT[] = {"!.", NULL};

char _pimDialogPath[PIM_PATH_SIZE];
PIM_SCREEN_CELL _pimDialogScreen[PIM_SCREEN_MAX_ROWS * PIM_SCREEN_COLUMNS];

struct PIM_FILE_DIALOG {
    PIM_SELECTION_SCREEN Screen;
    bool ManualEntry;  // F8 closed the list
};

}  // namespace

static void _PimManualEntry(void* argument, uint32_t currentId, uint8_t ordinary) {
    (void)currentId;
    (void)ordinary;
    PIM_FILE_DIALOG* dialog = (PIM_FILE_DIALOG*)argument;
    dialog->ManualEntry = true;
    dialog->Screen.Done = 1;
}

// Shows one listing; the chosen entry's index, or -1 (Escape, F8 or a failure).
static int32_t _PimShowListing(PIM_FILE_DIALOG* dialog, const char* title, PIM_DIRECTORY_ENTRY* list, uint32_t count,
                               bool manualEntryOff) {
    PIM_SELECTION_SCREEN* screen = &dialog->Screen;
    PimPaintBackground();
    if (PimInitializeSelectionScreen(screen) != KOR_SUCCESS) {
        return PIM_SELECTION_CANCELLED;
    }
    PimSetSelectionLayout(screen, PIM_FILE_LIST_ROWS, PIM_FILE_LIST_WIDTH);
    _PimDrawDescriptionBox(screen, manualEntryOff ? "[Current Directory]" : "[Current Directory and Controls]");
    if (!manualEntryOff) {
        PimAddSelectionExtendedKeyAction(screen, _PimManualEntry, PIM_KEY_F8, dialog);
    }
    PimSetSelectionTitle(screen, title != NULL ? title : "[ Open File... ]");
    char description[PIM_FOLDER_DESCRIPTION_SIZE];
    const char* folder = PimGetCurrentDirectory();
    if (manualEntryOff) {
        KorPrintStringFormattedSafe(description, sizeof description, "%.1499s", folder);
    } else {
        KorPrintStringFormattedSafe(description, sizeof description, "[F8] Manual Entry  %.1480s", folder);
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < count && i < PIM_SELECTION_MAX_ITEMS && status == KOR_SUCCESS; i++) {
        status = PimAddSelectionItem(screen, list[i].EntryName, i == 0, 0, NULL);
        if (status == KOR_SUCCESS) {
            char copy[PIM_FOLDER_DESCRIPTION_SIZE];
            memcpy(copy, description, sizeof copy);
            status = PimSetSelectionItemDescription(screen, i, copy);
        }
    }
    uint8_t answer = 0;
    if (status == KOR_SUCCESS) {
        status = PimShowSelectionScreen(screen, &answer);
    }
    int32_t result = status == KOR_SUCCESS ? screen->Result : PIM_SELECTION_CANCELLED;
    PimFreeSelectionScreen(screen);
    return result < 0 ? PIM_SELECTION_CANCELLED : result;
}

const char* PimOpenFileDialog(const char* title, uint32_t filter, uint32_t order, const char* const* patterns,
                              bool enterDirectories, bool restoreScreen, bool manualEntryOff) {
    PimSaveScreen(_pimDialogScreen);
    char remembered[PIM_PATH_SIZE];
    _PimCopyText(remembered, sizeof remembered, PimGetCurrentDirectory(), PIM_PATH_SIZE - 1);
    if (patterns == NULL || patterns[0] == NULL) {
        patterns = PIM_EVERY_NAME_BUT_DOT;
    }
    const char* path = NULL;
    static PIM_FILE_DIALOG dialog;
    for (;;) {
        PIM_DIRECTORY_ENTRY* list = NULL;
        uint32_t count = PimGetDirectoryList(".", &list, filter, order, patterns);
        if (count == 0) {
            break;
        }
        dialog.ManualEntry = false;
        int32_t chosen = _PimShowListing(&dialog, title, list, count, manualEntryOff);
        if (chosen < 0) {
            PimFreeDirectoryList(list, count);
            if (dialog.ManualEntry) {
                const char* answer = PimInputBox(title != NULL ? title : "[ Open File... ]", "", true, 0);
                if (answer[0] != '\0') {
                    _PimCopyText(_pimDialogPath, sizeof _pimDialogPath, answer, PIM_PATH_SIZE - 1);
                    path = _pimDialogPath;
                }
            }
            break;
        }
        const PIM_DIRECTORY_ENTRY& entry = list[chosen];
        char full[PIM_PATH_SIZE];
        int length = KorPrintStringFormattedSafe(full, sizeof full, "%s%s", PimGetCurrentDirectory(), entry.EntryName);
        const bool fits = length > 0 && (size_t)length < sizeof full;
        if (enterDirectories && entry.EntryType == PIM_ENTRY_DIRECTORY) {
            PimFreeDirectoryList(list, count);
            if (!fits || PimChangeDirectory(full)) {
                continue;  // the folder can't be entered: the same listing again
            }
            PimShowTextWindow("Scanning Directory...", 0, 0, PIM_COLOR_KEEP, PIM_COLOR_KEEP);
            continue;
        }
        PimFreeDirectoryList(list, count);
        if (fits) {
            memcpy(_pimDialogPath, full, (size_t)length + 1);
            PimBackslashToSlash(_pimDialogPath);
            path = _pimDialogPath;
        }
        break;
    }
    PimChangeDirectory(remembered);
    if (restoreScreen) {
        PimRestoreScreen(_pimDialogScreen);
    }
    return path;
}
