// Selection screens: set-up of the list of items, their descriptions, the key actions and
// the layout settings.
#include <cstring>

#include "kor_os.h"
#include "pim_screen_output.h"

namespace {
constexpr uint32_t PIM_LAST_FOREGROUND = 16;
constexpr uint32_t PIM_ITEM_TEXT_READ = 78;  // longest item text handed back to a caller
}  // namespace

KOR_STATUS PimInitializeSelectionScreen(PIM_SELECTION_SCREEN* screen) {
    if (screen == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    memset(screen, 0, sizeof *screen);
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    screen->BorderColors = (PIM_COLOR_PAIR*)KOR_ALLOCATE(sizeof(PIM_COLOR_PAIR));
    screen->InnerColors = (PIM_COLOR_PAIR*)KOR_ALLOCATE(sizeof(PIM_COLOR_PAIR));
    if (screen->BorderColors == NULL || screen->InnerColors == NULL) {
        KOR_FREE(screen->BorderColors);
        KOR_FREE(screen->InnerColors);
        screen->BorderColors = screen->InnerColors = NULL;
        return PIM_STATUS_ALLOCATION_FAILED;
    }
    *screen->BorderColors = {scheme->BorderBackground, scheme->BorderForeground};
    *screen->InnerColors = {scheme->InnerBackground, scheme->InnerForeground};
    screen->Border = scheme->WindowBorder;
    screen->InnerPanel = scheme->InnerPanel;
    screen->Shadow = scheme->WindowShadow;
    screen->Centered = 1;
    screen->DescriptionRow = (uint8_t)(PimGetScreenRows() - 2);
    screen->DescriptionColumn = 2;
    screen->TextForeground = screen->DescriptionForeground = scheme->WindowForeground;
    screen->TextBackground = screen->DescriptionBackground = scheme->WindowBackground;
    return KOR_SUCCESS;
}

KOR_STATUS PimFreeSelectionScreen(PIM_SELECTION_SCREEN* screen) {
    if (screen == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    for (PIM_SELECTION_ITEM* item = screen->Items; item != NULL;) {
        PIM_SELECTION_ITEM* next = item->Next;
        KOR_FREE(item->Description);
        KOR_FREE(item);
        item = next;
    }
    screen->Items = NULL;
    screen->ItemCount = 0;
    KOR_FREE(screen->BorderColors);
    KOR_FREE(screen->InnerColors);
    screen->BorderColors = screen->InnerColors = NULL;
    return KOR_SUCCESS;
}

KOR_STATUS PimSetSelectionLayout(PIM_SELECTION_SCREEN* screen, uint8_t visibleRows, uint8_t minimumWidth) {
    if (screen == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    screen->VisibleRows = visibleRows;
    screen->MinimumWidth = minimumWidth;
    return KOR_SUCCESS;
}

KOR_STATUS PimSetDescriptionPosition(PIM_SELECTION_SCREEN* screen, uint32_t row, uint32_t column) {
    if (screen == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    if (row >= PimGetScreenRows() || column >= PIM_SCREEN_COLUMNS) {
        return PIM_STATUS_OUT_OF_RANGE;
    }
    screen->DescriptionRow = (uint8_t)row;
    screen->DescriptionColumn = (uint8_t)column;
    return KOR_SUCCESS;
}

KOR_STATUS PimSetDescriptionColors(PIM_SELECTION_SCREEN* screen, uint32_t foreground, uint32_t background) {
    if (screen == NULL || foreground > PIM_LAST_FOREGROUND) {
        return KOR_INVALID_PARAMETER;
    }
    screen->DescriptionForeground = foreground;
    screen->DescriptionBackground = background;
    return KOR_SUCCESS;
}

KOR_STATUS PimSetSelectionHotKeys(PIM_SELECTION_SCREEN* screen, bool hotKeys) {
    if (screen == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    screen->HotKeys = hotKeys;
    return KOR_SUCCESS;
}

KOR_STATUS PimSetSelectionColors(PIM_SELECTION_SCREEN* screen, bool wholeScreen, bool useScheme, uint32_t background,
                                 uint32_t foreground) {
    if (screen == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    screen->WholeScreen = wholeScreen;
    screen->TextForeground = useScheme ? scheme->WindowForeground : foreground;
    screen->TextBackground = useScheme ? scheme->WindowBackground : background;
    for (PIM_SELECTION_ITEM* item = screen->Items; item != NULL; item = item->Next) {
        item->Control.Foreground = screen->TextForeground;
        item->Control.Background = screen->TextBackground;
    }
    if (wholeScreen) {
        screen->Shadow = 0;
    }
    return KOR_SUCCESS;
}

static KOR_STATUS _PimSetColorPair(PIM_COLOR_PAIR* pair, uint8_t* flag, bool on, uint32_t foreground,
                                   uint32_t background, uint32_t schemeForeground, uint32_t schemeBackground) {
    if (pair == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    *flag = on;
    if (on) {
        pair->Foreground = foreground == PIM_COLOR_KEEP ? schemeForeground : foreground;
        pair->Background = background == PIM_COLOR_KEEP ? schemeBackground : background;
    }
    return KOR_SUCCESS;
}

KOR_STATUS PimSetSelectionBorder(PIM_SELECTION_SCREEN* screen, bool border, uint32_t foreground, uint32_t background) {
    if (screen == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    return _PimSetColorPair(screen->BorderColors, &screen->Border, border, foreground, background,
                            scheme->BorderForeground, scheme->BorderBackground);
}

KOR_STATUS PimSetSelectionInnerPanel(PIM_SELECTION_SCREEN* screen, bool panel, uint32_t foreground,
                                     uint32_t background) {
    if (screen == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    return _PimSetColorPair(screen->InnerColors, &screen->InnerPanel, panel, foreground, background,
                            scheme->InnerForeground, scheme->InnerBackground);
}

KOR_STATUS PimSetSelectionTitle(PIM_SELECTION_SCREEN* screen, const char* title) {
    if (screen == NULL || title == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    _PimCopyText(screen->Title, sizeof screen->Title, title, PIM_SELECTION_TEXT);
    return KOR_SUCCESS;
}

KOR_STATUS PimAddSelectionItem(PIM_SELECTION_SCREEN* screen, const char* text, bool select, int hotKey,
                               uint32_t* index) {
    if (screen == NULL || text == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    PIM_SELECTION_ITEM* item = (PIM_SELECTION_ITEM*)KOR_ALLOCATE(sizeof(PIM_SELECTION_ITEM));
    if (item == NULL) {
        return PIM_STATUS_ALLOCATION_FAILED;
    }
    memset(item, 0, sizeof *item);
    PimInitializeObject(&item->Control, PIM_OBJECT_BUTTON, true);
    _PimCopyText(item->Control.Text, sizeof item->Control.Text, text, PIM_SELECTION_TEXT);
    item->Control.Width = (uint8_t)strlen(item->Control.Text);
    item->Control.HotKey = (uint8_t)hotKey;
    item->Control.Id = screen->ItemCount;
    item->Control.Foreground = screen->TextForeground;
    item->Control.Background = screen->TextBackground;
    item->HotKey = hotKey;
    PIM_SELECTION_ITEM** link = &screen->Items;
    while (*link != NULL) {
        link = &(*link)->Next;
    }
    *link = item;
    if (select) {
        screen->Selected = screen->ItemCount;
    }
    if (index != NULL) {
        *index = screen->ItemCount;
    }
    screen->ItemCount++;
    return KOR_SUCCESS;
}

KOR_STATUS PimAddSelectionItemChecked(PIM_SELECTION_SCREEN* screen, const char* text, bool select, int hotKey,
                                      uint8_t* index) {
    if (screen != NULL && screen->ItemCount >= PIM_SELECTION_MAX_ITEMS) {
        KorDebugPrint(1, "Cannot add more items to selection screen.\n");
        return PIM_STATUS_OUT_OF_RANGE;
    }
    uint32_t added = 0;
    KOR_STATUS status = PimAddSelectionItem(screen, text, select, hotKey, &added);
    if (status == KOR_SUCCESS && index != NULL) {
        *index = (uint8_t)added;
    }
    return status;
}

PIM_SELECTION_ITEM* PimGetSelectionItem(const PIM_SELECTION_SCREEN* screen, uint32_t index) {
    if (screen == NULL) {
        return NULL;
    }
    PIM_SELECTION_ITEM* item = screen->Items;
    for (uint32_t i = 0; item != NULL && i < index; i++) {
        item = item->Next;
    }
    return item;
}

KOR_STATUS PimSetSelectionItemDescription(PIM_SELECTION_SCREEN* screen, uint32_t index, char* text) {
    PIM_SELECTION_ITEM* item = PimGetSelectionItem(screen, index);
    if (item == NULL || text == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    if (strlen(text) > PIM_SELECTION_TEXT) {
        text[PIM_SELECTION_TEXT] = '\0';
    }
    char* copy = (char*)KOR_ALLOCATE(PIM_SELECTION_TEXT + 1);
    if (copy == NULL) {
        return PIM_STATUS_ALLOCATION_FAILED;
    }
    _PimCopyText(copy, PIM_SELECTION_TEXT + 1, text, PIM_SELECTION_TEXT);
    KOR_FREE(item->Description);
    item->Description = copy;
    return KOR_SUCCESS;
}

KOR_STATUS PimRemoveSelectionItem(PIM_SELECTION_SCREEN* screen, uint32_t index) {
    if (screen == NULL || index >= screen->ItemCount) {
        return KOR_INVALID_PARAMETER;
    }
    PIM_SELECTION_ITEM** link = &screen->Items;
    for (uint32_t i = 0; i < index; i++) {
        link = &(*link)->Next;
    }
    PIM_SELECTION_ITEM* item = *link;
    *link = item->Next;
    KOR_FREE(item->Description);
    KOR_FREE(item);
    screen->ItemCount--;
    // Every item's Id stays its index.
    uint32_t i = 0;
    for (PIM_SELECTION_ITEM* rest = screen->Items; rest != NULL; rest = rest->Next) {
        rest->Control.Id = i++;
    }
    if (screen->Selected >= screen->ItemCount) {
        screen->Selected = screen->ItemCount > 0 ? screen->ItemCount - 1 : 0;
    }
    return KOR_SUCCESS;
}

uint32_t PimGetSelectionItemCount(const PIM_SELECTION_SCREEN* screen) { return screen == NULL ? 0 : screen->ItemCount; }

uint32_t PimCheckSelectionItemCount(const PIM_SELECTION_SCREEN* screen) {
    uint32_t count = PimGetSelectionItemCount(screen);
    if (count > PIM_SELECTION_MAX_ITEMS) {
        KorDebugPrint(1, "Number of elements in selection screen exceeds limit.\n");
        return 0xFFFFFFFF;
    }
    return count;
}

KOR_STATUS PimSelectSelectionItem(PIM_SELECTION_SCREEN* screen, uint32_t index) {
    if (screen == NULL || index >= screen->ItemCount) {
        return KOR_INVALID_PARAMETER;
    }
    screen->Selected = index;
    return KOR_SUCCESS;
}

KOR_STATUS PimGetSelectionItemText(const PIM_SELECTION_SCREEN* screen, uint32_t index, char* buffer) {
    PIM_SELECTION_ITEM* item = PimGetSelectionItem(screen, index);
    if (item == NULL || buffer == NULL || strlen(item->Control.Text) > PIM_ITEM_TEXT_READ) {
        return KOR_INVALID_PARAMETER;
    }
    strcpy(buffer, item->Control.Text);
    return KOR_SUCCESS;
}

static KOR_STATUS _PimAddKeyAction(PIM_SELECTION_SCREEN* screen, PIM_KEY_ACTION_CALLBACK callback, uint8_t key,
                                   uint8_t ordinary, void* argument) {
    if (screen == NULL || callback == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    if (screen->KeyActionCount >= PIM_SELECTION_MAX_ACTIONS) {
        return PIM_STATUS_OUT_OF_RANGE;
    }
    screen->KeyActions[screen->KeyActionCount++] = {callback, key, ordinary, argument};
    return KOR_SUCCESS;
}

KOR_STATUS PimAddSelectionKeyAction(PIM_SELECTION_SCREEN* screen, PIM_KEY_ACTION_CALLBACK callback, uint8_t key,
                                    void* argument) {
    return _PimAddKeyAction(screen, callback, key, 1, argument);
}

KOR_STATUS PimAddSelectionExtendedKeyAction(PIM_SELECTION_SCREEN* screen, PIM_KEY_ACTION_CALLBACK callback, uint8_t key,
                                            void* argument) {
    return _PimAddKeyAction(screen, callback, key, 0, argument);
}

void PimCloseSelectionScreen(void* screen, uint32_t currentId, uint8_t ordinary) {
    (void)currentId;
    (void)ordinary;
    if (screen != NULL) {
        ((PIM_SELECTION_SCREEN*)screen)->Done = 1;
    }
}
