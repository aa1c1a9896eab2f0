// Selection screens and menu bars on the screen: the window's geometry, the layout of the
// items, their drawing with hot keys and scroll marks, and the key loop that answers the
// chosen item.
#include <cstring>

#include "kor_os.h"
#include "pim_screen_output.h"

namespace {

// Shows a list or a one-row menu bar and waits until the user picks an item or leaves. Both entry
// points validate the screen, fill a layout record, place and colour the item controls, then hand
// over to one key loop. The loop moves the focus through the controls' links, scrolls by changing
// the screen's FirstShown, and returns an item's Id or a negative code. FirstShown must be reset
// and the items placed before the loop starts, because it redraws only what a key changes.
constexpr uint32_t PIM_ITEM_DRAW_MAX = 78;
constexpr uint32_t PIM_SCROLL_MARK_WIDTH = 3;
constexpr uint8_t PIM_SELECTION_ENTER = 13;

// Where a shown list stands: its frame, the first item row and column, the rows shown.
struct PIM_SELECTION_LAYOUT {
    bool Scrolling;
    // Counts item rows only, without borders, panel rows or scroll marks. Without scrolling it
    // equals the item count.
    uint32_t RowsShown;
    uint32_t FirstRow;
    uint32_t Column;
    // Set for a menu bar, where all items stay visible and keep the row and column they were
    // given.
    bool MenuBar;
};

}  // namespace

// One item more than VisibleRows does not start scrolling, since the two scroll marks would take
// more rows than they save. With VisibleRows 10, 11 items are all shown, while 12 items scroll in
// a window of 10.
static bool _PimIsScrolling(const PIM_SELECTION_SCREEN* screen) {
    return screen->VisibleRows > 0 && screen->VisibleRows + 1u < screen->ItemCount;
}

// The frame of a list, drawn (cleared first for a whole-screen list); the layout out.
static void _PimDrawSelectionScreenBox(PIM_SELECTION_SCREEN* screen, PIM_SELECTION_LAYOUT* layout) {
    const uint32_t rows = PimGetScreenRows();
    // The list is as wide as its longest item, but at least the title plus two columns.
    uint32_t listWidth = (uint32_t)strlen(screen->Title) + 2;
    for (PIM_SELECTION_ITEM* item = screen->Items; item != NULL; item = item->Next) {
        uint32_t length = (uint32_t)strlen(item->Control.Text);
        if (length > listWidth) {
            listWidth = length;
        }
    }
    layout->Scrolling = _PimIsScrolling(screen);
    layout->RowsShown = layout->Scrolling ? screen->VisibleRows : screen->ItemCount;
    const bool panel = screen->Border && screen->InnerPanel;
    // The frame is rebuilt on every show. It borrows the screen's title and colour pointers, so
    // the screen must outlive its use.
    memset(&screen->Frame, 0, sizeof screen->Frame);
    if (screen->WholeScreen) {
        PimClearScreen();
        if (screen->Border) {
            PIM_BOX box = {};
            box.Bottom = (uint8_t)(rows - 1);
            box.Right = PIM_SCREEN_LAST_COLUMN;
            box.Fill = 1;
            box.FillBackground = screen->TextBackground;
            box.BorderColors = screen->BorderColors;
            screen->Frame = box;
            PimDrawBox(&box);
        }
        // The width is capped before centring so that the unsigned subtraction below cannot wrap.
        uint32_t width = listWidth < PIM_SCREEN_LAST_COLUMN ? listWidth : PIM_SCREEN_LAST_COLUMN;
        layout->Column = screen->Centered ? (PIM_SCREEN_COLUMNS - width) / 2 : screen->Left;
        layout->FirstRow = screen->Centered ? (rows - layout->RowsShown) / 2 : screen->Top;
        return;
    }
    uint32_t width = screen->MinimumWidth > listWidth ? screen->MinimumWidth : listWidth;
    uint32_t height = layout->RowsShown;
    if (screen->Border) {
        // A border costs one cell on each side, and an inner panel one more on each side.
        width += panel ? 4 : 2;
        height += panel ? 4 : 2;
    }
    if (layout->Scrolling) {
        height += 2;  // the rows of the scroll marks
    }
    // The shadow lies inside the frame's extent, as its last row and column, so code that needs
    // the border's real edge has to subtract it.
    if (screen->Shadow) {
        width++;
        height++;
    }
    // Capping width and height to the screen first keeps the unsigned differences used for
    // centring and shifting below from going under zero.
    if (width > PIM_SCREEN_LAST_COLUMN) {
        width = PIM_SCREEN_LAST_COLUMN;
    }
    if (height > rows) {
        height = rows;
    }
    uint32_t top = screen->Top, left = screen->Left;
    if (screen->Centered) {
        left = (PIM_SCREEN_COLUMNS - width) / 2;
        const uint32_t margin = screen->BottomMargin;
        // With a bottom margin the window is centred in the rows above it; if the window does not
        // fit there, it is centred on the whole screen. With 25 rows, height 11 and margin 4, top
        // is (25 - 4 - 11) / 2 = 5.
        top = margin != 0 && margin + height <= rows ? (rows - margin - height) / 2 : (rows - height) / 2;
    }
    // Moving up one row makes room for the upper scroll mark, so the first item stays on the row
    // it would have without scrolling. For Top 5 with a plain border that is row 6 in both cases:
    // 5 + 1, or 4 + 1 + 1.
    if (layout->Scrolling && top > 0) {
        top--;
    }
    // A window reaching past the bottom or right edge is shifted back, not cut.
    if (top + height > rows) {
        top = rows - height;
    }
    if (left + width > PIM_SCREEN_COLUMNS) {
        left = PIM_SCREEN_COLUMNS - width;
    }
    PIM_BOX& frame = screen->Frame;
    frame.Top = (uint8_t)top;
    frame.Left = (uint8_t)left;
    frame.Bottom = (uint8_t)(top + height - 1);
    frame.Right = (uint8_t)(left + width - 1);
    frame.Fill = 1;
    frame.FillBackground = screen->TextBackground;
    frame.Title = screen->Title[0] != '\0' ? screen->Title : NULL;
    frame.Shadow = screen->Shadow;
    frame.BorderColors = screen->BorderColors;
    frame.InnerColor = panel ? &screen->InnerColors->Background : NULL;
    if (screen->Border) {
        PimDrawBox(&frame);
    }
    layout->FirstRow = top + 1 + (panel ? 1 : 0) + (layout->Scrolling ? 1 : 0);
    layout->Column = left + 1 + (panel ? 1 : 0);
}

// Draws the item as a bar of its full width, padding short text with blanks so that a change of
// focus recolours the whole bar. Hidden items are skipped, so callers may pass any item of the
// list.
static void _PimDrawSelectionItem(const PIM_SELECTION_SCREEN* screen, PIM_OBJECT* control) {
    if (!control->Visible) {
        return;
    }
    uint32_t width = control->Width;
    // An item that would run over the right edge is cut to end before the last column. One placed
    // on the last column itself gets width 0.
    if (control->Column + width >= PIM_SCREEN_COLUMNS) {
        width = PIM_SCREEN_LAST_COLUMN - control->Column;
    }
    if (width > PIM_ITEM_DRAW_MAX) {
        width = PIM_ITEM_DRAW_MAX;
    }
    char line[PIM_SCREEN_COLUMNS];
    memset(line, ' ', width);
    size_t length = strlen(control->Text);
    memcpy(line, control->Text, length < width ? length : width);
    const uint32_t foreground = control->Focused ? control->FocusForeground : control->Foreground;
    const uint32_t background = control->Focused ? control->FocusBackground : control->Background;
    _PimWriteAt(control->Row, control->Column, line, width, foreground, background);
    // Marks just the first letter that matches, ignoring case: S in "Save Session" marks column 0
    // alone. The focused item is left in plain focus colours.
    if (screen->HotKeys && control->HotKey != 0 && !control->Focused) {
        for (uint32_t i = 0; i < width; i++) {
            if (PimCharToUpper((uint8_t)line[i]) == PimCharToUpper(control->HotKey)) {
                _PimWriteAt(control->Row, control->Column + i, line + i, 1, PimGetHotKeyForeground(),
                            PimGetHotKeyBackground());
                break;
            }
        }
    }
}

static void _PimDrawScrollMarks(const PIM_SELECTION_SCREEN* screen, const PIM_SELECTION_LAYOUT* layout) {
    const PIM_BOX& frame = screen->Frame;
    // Without the shadow's row and column, these are the border's own edges, so the marks land
    // just inside it.
    const uint32_t bottom = frame.Bottom - (frame.Shadow ? 1 : 0), right = frame.Right - (frame.Shadow ? 1 : 0);
    // Centres the three-character mark: with left 10 and right 29, the column is 10 + (20 - 3) / 2
    // = 18.
    const uint32_t column = frame.Left + (right - frame.Left + 1 - PIM_SCROLL_MARK_WIDTH) / 2;
    const uint32_t foreground = screen->TextForeground, background = screen->TextBackground;
    _PimWriteAt(frame.Top + 1, column, screen->FirstShown == 0 ? "---" : " /\\", PIM_SCROLL_MARK_WIDTH, foreground,
                background);
    // With 12 items and 10 rows, FirstShown 1 still leaves an item below (11 < 12), while
    // FirstShown 2 has reached the end. Dashes mean there is nothing further in that direction.
    const bool more = screen->FirstShown + layout->RowsShown < screen->ItemCount;
    _PimWriteAt(bottom - 1, column, more ? " \\/" : "---", PIM_SCROLL_MARK_WIDTH, foreground, background);
}

// Places the shown items on their rows (from the first shown one) and draws them.
static void _PimPlaceItems(PIM_SELECTION_SCREEN* screen, const PIM_SELECTION_LAYOUT* layout) {
    uint32_t i = 0;
    for (PIM_SELECTION_ITEM* item = screen->Items; item != NULL; item = item->Next, i++) {
        PIM_OBJECT* control = &item->Control;
        control->Visible =
            !layout->MenuBar && (i < screen->FirstShown || i >= screen->FirstShown + layout->RowsShown) ? 0 : 1;
        if (!layout->MenuBar && control->Visible) {
            // An item's row follows its distance from the first shown one: with FirstRow 6 and
            // FirstShown 2, item 4 stands on row 8.
            control->Row = (uint8_t)(layout->FirstRow + i - screen->FirstShown);
            control->Column = (uint8_t)layout->Column;
        }
        _PimDrawSelectionItem(screen, control);
    }
    if (layout->Scrolling) {
        _PimDrawScrollMarks(screen, layout);
    }
}

// Prepares the controls for the key loop: colours, cleared focus and vertical links, then the
// first drawing. Panel colours apply only to windowed lists, because the whole-screen frame has no
// inner panel.
static void _PimLayoutSelectionScreen(PIM_SELECTION_SCREEN* screen, const PIM_SELECTION_LAYOUT* layout) {
    const bool inner = screen->Border && screen->InnerPanel && !screen->WholeScreen;
    PIM_SELECTION_ITEM* previous = NULL;
    for (PIM_SELECTION_ITEM* item = screen->Items; item != NULL; item = item->Next) {
        PIM_OBJECT* control = &item->Control;
        control->Foreground = inner ? screen->InnerColors->Foreground : screen->TextForeground;
        control->Background = inner ? screen->InnerColors->Background : screen->TextBackground;
        // The key loop returns with its last item still marked as focused, so a screen shown again
        // must clear that here.
        control->Focused = 0;
        // A link to the control itself counts as unset and is replaced by the neighbour in list
        // order; links made beforehand are kept. Where the first item's Up or the last item's Down
        // is a self-link, it stays one, and the focus stops there.
        if (previous != NULL && control->Up == control) {
            control->Up = &previous->Control;
        }
        if (previous != NULL && previous->Control.Down == &previous->Control) {
            previous->Control.Down = control;
        }
        previous = item;
    }
    _PimPlaceItems(screen, layout);
}

// Erasing covers exactly the length of the item's own description, so the old item's text must be
// erased before the new one is written; otherwise the tail of a longer text would remain.
static void _PimWriteDescription(const PIM_SELECTION_SCREEN* screen, const PIM_SELECTION_ITEM* item, bool erase) {
    if (item == NULL || item->Description == NULL) {
        return;
    }
    uint32_t length = (uint32_t)strlen(item->Description);
    if (erase) {
        _PimFillAt(screen->DescriptionRow, screen->DescriptionColumn, length, screen->DescriptionForeground,
                   screen->DescriptionBackground);
    } else {
        _PimWriteAt(screen->DescriptionRow, screen->DescriptionColumn, item->Description, length,
                    screen->DescriptionForeground, screen->DescriptionBackground);
    }
}

// Position of a control in the list, counted from 0. A control that is not in the list also gives
// 0, so a link leading outside moves the focus to the first item.
static uint32_t _PimIndexOf(const PIM_SELECTION_SCREEN* screen, const PIM_OBJECT* control) {
    uint32_t i = 0;
    for (PIM_SELECTION_ITEM* item = screen->Items; item != NULL; item = item->Next, i++) {
        if (&item->Control == control) {
            return i;
        }
    }
    return 0;
}

// Moves the focus to item `index`, scrolling the window so that it is shown.
static PIM_SELECTION_ITEM* _PimMoveTo(PIM_SELECTION_SCREEN* screen, const PIM_SELECTION_LAYOUT* layout,
                                      PIM_SELECTION_ITEM* current, uint32_t index) {
    PIM_SELECTION_ITEM* target = PimGetSelectionItem(screen, index);
    // A missing target or the current item itself changes nothing and redraws nothing, which is
    // how self-links at the ends of a list are absorbed.
    if (target == NULL || target == current) {
        return current;
    }
    _PimWriteDescription(screen, current, true);
    // Focus is taken away before any redraw, since drawing picks its colours from this flag and
    // the old item would otherwise stay highlighted.
    current->Control.Focused = 0;
    if (!layout->MenuBar && layout->Scrolling &&
        (index < screen->FirstShown || index >= screen->FirstShown + layout->RowsShown)) {
        // Scrolls just far enough: a target above the window becomes its first row, one below
        // becomes its last. With 10 rows, moving to item 12 gives FirstShown 12 - 10 + 1 = 3.
        screen->FirstShown = index < screen->FirstShown ? index : index - layout->RowsShown + 1;
        _PimPlaceItems(screen, layout);
    } else {
        _PimDrawSelectionItem(screen, &current->Control);
    }
    _PimWriteDescription(screen, target, false);
    target->Control.Focused = 1;
    _PimDrawSelectionItem(screen, &target->Control);
    return target;
}

// Reads keys until one ends the screen. The order of the tests sets their priority: Enter, then
// navigation, registered key actions, Escape, refresh and finally item hot keys. A registered
// action can therefore take over Escape or a hot key, but not Enter or the page keys.
static int32_t _PimRunSelectionScreen(PIM_SELECTION_SCREEN* screen, const PIM_SELECTION_LAYOUT* layout) {
    PIM_SELECTION_ITEM* current = PimGetSelectionItem(screen, screen->Selected);
    if (current == NULL) {
        KorDebugPrint(0x800000, "Error: Current selection item is invalid!");
        return PIM_SELECTION_CANCELLED;
    }
    // The list was first drawn from item 0, so a preselected item further down needs a scroll
    // before it gets the focus. Selected 14 with 10 rows gives FirstShown 5.
    if (!layout->MenuBar && layout->Scrolling && screen->Selected >= screen->FirstShown + layout->RowsShown) {
        screen->FirstShown = screen->Selected - layout->RowsShown + 1;
        _PimPlaceItems(screen, layout);
    }
    // Cleared on each run so that a screen closed earlier by a key action can be shown again.
    screen->Done = 0;
    _PimWriteDescription(screen, current, false);
    current->Control.Focused = 1;
    _PimDrawSelectionItem(screen, &current->Control);
    // A page is one row less than the window, so one item stays in view as context. A list that
    // does not scroll jumps straight to its first or last item.
    const uint32_t page = layout->Scrolling ? layout->RowsShown - 1 : screen->ItemCount - 1;
    for (;;) {
        PIM_KEY key = {};
        if (PimGetKey(&key) != KOR_SUCCESS) {
            _PimWriteDescription(screen, current, true);
            return PIM_SELECTION_CANCELLED;  // the input has ended
        }
        const uint32_t index = _PimIndexOf(screen, &current->Control);
        if (key.Ordinary && (key.Code == PIM_SELECTION_ENTER || key.Code == PIM_KEY_LINE_FEED)) {
            _PimWriteDescription(screen, current, true);
            return (int32_t)current->Control.Id;
        }
        if (!key.Ordinary) {
            PIM_OBJECT* link = NULL;
            switch (key.Code) {
            case PIM_KEY_UP: link = current->Control.Up; break;
            case PIM_KEY_DOWN: link = current->Control.Down; break;
            case PIM_KEY_LEFT: link = current->Control.Previous; break;
            case PIM_KEY_RIGHT: link = current->Control.Next; break;
            case PIM_KEY_PAGE_UP:
                current = _PimMoveTo(screen, layout, current, index > page ? index - page : 0);
                continue;
            case PIM_KEY_PAGE_DOWN:
                current = _PimMoveTo(screen, layout, current,
                                     index + page < screen->ItemCount ? index + page : screen->ItemCount - 1);
                continue;
            default: break;
            }
            // An arrow without a link falls through, so a key action registered for it can still
            // run.
            if (link != NULL) {
                current = _PimMoveTo(screen, layout, current, _PimIndexOf(screen, link));
                continue;
            }
        }
        bool acted = false;
        for (uint32_t i = 0; i < screen->KeyActionCount; i++) {
            const PIM_KEY_ACTION& action = screen->KeyActions[i];
            // The ordinary flag must match as well, because an extended key may share its code
            // with a character.
            if (action.Ordinary == key.Ordinary && PimCharToUpper(action.Key) == PimCharToUpper(key.Code)) {
                action.Callback(action.Argument, current->Control.Id, key.Ordinary);
                acted = true;
                break;
            }
        }
        if (acted) {
            // The callback cannot return a result; it asks for the end through Done, and the
            // caller then sees a cancelled screen. Otherwise the loop goes on with the same item.
            if (screen->Done) {
                _PimWriteDescription(screen, current, true);
                return PIM_SELECTION_CANCELLED;
            }
            continue;
        }
        if (!key.Ordinary && key.Code == PIM_KEY_ESCAPE) {
            _PimWriteDescription(screen, current, true);
            return PIM_SELECTION_CANCELLED;
        }
        // The ordinary flag is not tested, so one code serves both capital R and the extended
        // Insert key. A lower-case r has another code and goes on to the hot keys.
        if (key.Code == PIM_SELECTION_REFRESH_CODE) {
            return PIM_SELECTION_REFRESH;
        }
        if (screen->HotKeys && key.Ordinary) {
            // A hot key answers with its item's Id at once, without moving the focus there, and
            // also for items scrolled out of view. If several items share a key, the first in the
            // list wins.
            for (PIM_SELECTION_ITEM* item = screen->Items; item != NULL; item = item->Next) {
                if (item->HotKey != 0 && PimCharToUpper(item->HotKey) == PimCharToUpper(key.Code)) {
                    _PimWriteDescription(screen, current, true);
                    return (int32_t)item->Control.Id;
                }
            }
        }
    }
}

// Refuses an oversized list before anything is drawn; both entry points call it ahead of their
// layout work.
static KOR_STATUS _PimCheckShownCount(const PIM_SELECTION_SCREEN* screen) {
    if (screen->ItemCount > PIM_SELECTION_MAX_ITEMS) {
        KorDebugPrint(1, "Selection screen contains too many items and cannot be shown.\n");
        return PIM_STATUS_OUT_OF_RANGE;
    }
    return KOR_SUCCESS;
}

// Returns success for a cancelled screen too, so callers must look at the result to tell a choice
// from a cancel. BorderColors is required even when the border is off, and on a failed check the
// result is left unwritten.
KOR_STATUS PimShowSelectionScreen(PIM_SELECTION_SCREEN* screen, uint8_t* result) {
    if (screen == NULL || result == NULL || screen->BorderColors == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _PimCheckShownCount(screen);
    if (status != KOR_SUCCESS) {
        return status;
    }
    PIM_SELECTION_LAYOUT layout = {};
    screen->FirstShown = 0;
    _PimDrawSelectionScreenBox(screen, &layout);
    _PimLayoutSelectionScreen(screen, &layout);
    // The full value stays in the screen, while the caller gets its low byte: -1 becomes 255 and
    // -2 becomes 254. Item Ids should stay below 254 to remain distinguishable.
    screen->Result = _PimRunSelectionScreen(screen, &layout);
    *result = (uint8_t)screen->Result;
    return KOR_SUCCESS;
}

// Lays the items out side by side on one row and runs the same key loop as a list, with Left and
// Right following the order of the items. The bar has no frame and never scrolls.
KOR_STATUS PimShowMenuBar(PIM_SELECTION_SCREEN* screen, uint8_t* result) {
    if (screen == NULL || result == NULL || screen->BorderColors == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    KOR_STATUS status = _PimCheckShownCount(screen);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (screen->ItemCount > PIM_MENU_BAR_MAX_ITEMS) {
        return PIM_STATUS_OUT_OF_RANGE;
    }
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    // With a desktop border the bar moves to row 1, inside it, and the fill below spares the
    // border's first and last columns.
    const uint32_t row = scheme->DesktopBorder ? 1 : 0;
    if (scheme->DesktopBorder) {
        if (screen->InnerPanel) {
            _PimFillAt(row, 1, PIM_SCREEN_COLUMNS - 2, screen->InnerColors->Foreground,
                       screen->InnerColors->Background);
        }
    } else {
        _PimFillAt(row, 0, PIM_SCREEN_COLUMNS, screen->TextForeground, screen->TextBackground);
    }
    PIM_SELECTION_LAYOUT layout = {};
    layout.MenuBar = true;
    layout.RowsShown = screen->ItemCount;
    uint32_t column = 1;
    PIM_SELECTION_ITEM* previous = NULL;
    for (PIM_SELECTION_ITEM* item = screen->Items; item != NULL; item = item->Next) {
        PIM_OBJECT* control = &item->Control;
        control->Row = (uint8_t)row;
        // The running column may pass the screen's edge; the stored one is capped, which keeps it
        // within a byte and lets the drawing code cut the item to width 0.
        control->Column = (uint8_t)(column < PIM_SCREEN_LAST_COLUMN ? column : PIM_SCREEN_LAST_COLUMN);
        control->Foreground = screen->TextForeground;
        control->Background = screen->TextBackground;
        control->Focused = 0;
        // Two blank columns separate the items: widths 4 and 6 put the first three items at
        // columns 1, 7 and 15.
        column += control->Width + 2;
        // Previous and Next are overwritten between neighbours, unlike a list's vertical links,
        // which are kept once set. The outer links of the first and last item stay as they were.
        if (previous != NULL) {
            control->Previous = &previous->Control;
            previous->Control.Next = control;
        }
        previous = item;
    }
    screen->FirstShown = 0;
    _PimPlaceItems(screen, &layout);
    screen->Result = _PimRunSelectionScreen(screen, &layout);
    *result = (uint8_t)screen->Result;
    return KOR_SUCCESS;
}
