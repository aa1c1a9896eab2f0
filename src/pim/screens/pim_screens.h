// Text-mode screens of the console library: colour schemes, boxes, word wrapping, text
// windows, message and input boxes, the line editor, screen objects linked into a focus
// ring and run by one event loop, selection screens, menus, the file-open dialog, the
// screen action word and the value editors. Everything draws through the terminal console
// and needs a full-screen console.
#pragma once

#include <cstdint>

#include "kor_types.h"

// ---- Colour schemes ------------------------------------------------------------------------
struct PIM_COLOR_SCHEME {
    uint32_t WindowBackground;
    uint32_t WindowForeground;
    uint8_t WindowBorder;  // windows get a double-line border
    uint32_t BorderBackground;
    uint32_t BorderForeground;
    uint8_t DesktopBorder;  // the desktop gets a border
    uint32_t DesktopBorderBackground;
    uint32_t DesktopBorderForeground;
    uint8_t WindowShadow;  // windows cast a shadow
    uint8_t InnerPanel;    // message windows get an inner panel
    uint32_t InnerBackground;
    uint32_t InnerForeground;
    uint32_t FocusBackground;
    uint32_t FocusForeground;
    uint32_t HotKeyForeground;
    uint32_t HotKeyBackground;
};

KOR_STATUS PimCreateColorScheme(PIM_COLOR_SCHEME** scheme);
KOR_STATUS PimInitializeColorScheme(PIM_COLOR_SCHEME* scheme);
KOR_STATUS PimGetDefaultColorScheme(PIM_COLOR_SCHEME* buffer);
KOR_STATUS PimFreeColorScheme(PIM_COLOR_SCHEME* scheme);
KOR_STATUS PimSelectColorScheme(PIM_COLOR_SCHEME* scheme);
PIM_COLOR_SCHEME* PimGetCurrentColorScheme();
uint32_t PimGetWindowBackground();
uint32_t PimGetWindowForeground();
uint32_t PimGetBorderBackground();
uint32_t PimGetBorderForeground();
uint32_t PimGetInnerBackground();
uint32_t PimGetInnerForeground();
uint32_t PimGetFocusBackground();
uint32_t PimGetFocusForeground();
uint32_t PimGetHotKeyBackground();
uint32_t PimGetHotKeyForeground();
KOR_STATUS PimSetWindowColors(PIM_COLOR_SCHEME* scheme, uint32_t foreground, uint32_t background);
KOR_STATUS PimSetWindowShadow(PIM_COLOR_SCHEME* scheme, bool shadow);
KOR_STATUS PimSetInnerPanel(PIM_COLOR_SCHEME* scheme, bool panel, uint32_t foreground, uint32_t background);
KOR_STATUS PimSetDesktopBorder(PIM_COLOR_SCHEME* scheme, bool border, uint32_t foreground, uint32_t background);
KOR_STATUS PimSetWindowBorder(PIM_COLOR_SCHEME* scheme, bool border, uint32_t foreground, uint32_t background);
KOR_STATUS PimSetFocusColors(PIM_COLOR_SCHEME* scheme, uint32_t background, uint32_t foreground);
KOR_STATUS PimSetHotKeyColors(PIM_COLOR_SCHEME* scheme, uint32_t background, uint32_t foreground);
// Resets the current scheme and applies style 0 (defaults with shadow), 1 (defaults) or 2
// (cyan windows with white borders, black focus, hot keys black on cyan, shadow).
KOR_STATUS PimSetColorSchemeStyle(uint32_t style);

// ---- Boxes, text windows and word wrapping ---------------------------------------------------
struct PIM_COLOR_PAIR {
    uint32_t Background;
    uint32_t Foreground;
};

struct PIM_BOX {
    uint8_t Top;
    uint8_t Left;
    uint8_t Bottom;
    uint8_t Right;
    uint8_t UseScheme;  // border, shadow and panel come from the current scheme
    uint8_t Fill;
    uint32_t FillBackground;
    uint8_t Shadow;
    const char* Title;
    const PIM_COLOR_PAIR* BorderColors;  // none: no border
    const uint32_t* InnerColor;          // background of the inner panel; none: no panel
};

constexpr uint32_t PIM_WRAP_LINE_SIZE = 81;  // one wrapped line of at most 80 characters
constexpr uint32_t PIM_WRAP_MAX_WIDTH = 80;
constexpr uint32_t PIM_MESSAGE_WIDTH = 70;       // message texts wrap at 70 columns
constexpr uint32_t PIM_MESSAGE_ROW_MARGIN = 10;  // ... on screen rows - 10 lines
constexpr uint32_t PIM_COLOR_KEEP = 255;         // a colour argument that keeps the scheme's

KOR_STATUS PimDrawBox(const PIM_BOX* box);
void PimDrawDesktop();
KOR_STATUS PimRestoreSavedScreen();
KOR_STATUS PimPrintInBox(const PIM_BOX* box, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Wraps `text` into at most `mostLines` lines of at most `width` (<= 80) columns.
KOR_STATUS PimWrapText(const char* text, char (*lines)[PIM_WRAP_LINE_SIZE], uint32_t* lineCount, uint32_t* longest,
                       uint32_t mostLines, uint32_t width);
KOR_STATUS PimShowTextWindow(const char* text, uint32_t row, uint32_t column, uint32_t foreground, uint32_t background);
uint8_t PimGetHelpLineRow();
// A box of the scheme over the rows above the help line, columns 2 to 78, titled `text`.
KOR_STATUS PimDrawBottomTextBox(const char* text);

// ---- Screen objects ---------------------------------------------------------------------------
enum : uint32_t {
    PIM_OBJECT_TEXT = 0,              // any character, arrows end the edit
    PIM_OBJECT_HEX = 1,               // hexadecimal digits, arrows move inside the text
    PIM_OBJECT_HEX_NO_BACKSPACE = 2,  // hexadecimal digits without backspace, arrows move
    PIM_OBJECT_HEX_ARROWS_END = 3,    // hexadecimal digits, arrows end the edit
    PIM_OBJECT_TEXT_ARROWS_MOVE = 4,  // any character, arrows move inside the text
    PIM_OBJECT_DECIMAL = 5,           // digits, arrows end the edit
    PIM_OBJECT_DECIMAL_ARROWS_MOVE = 6,
    PIM_OBJECT_BUTTON = 7,  // button or menu item
    PIM_OBJECT_PROGRESS_BAR = 8,
    PIM_OBJECT_INDICATOR = 9,
    PIM_OBJECT_BITS = 10,  // 0 and 1, arrows end the edit
    PIM_OBJECT_BITS_ARROWS_MOVE = 11,
    PIM_OBJECT_LAST_TYPE = 11,
};

// Event codes of the editor and the event loop.
enum : uint32_t {
    PIM_EVENT_ENTER = 0,
    PIM_EVENT_TAB = 1,
    PIM_EVENT_ESCAPE = 2,
    PIM_EVENT_UP = 3,
    PIM_EVENT_DOWN = 4,
    PIM_EVENT_RIGHT = 5,
    PIM_EVENT_LEFT = 6,
    PIM_EVENT_F1 = 7,  // F1 .. F10 are 7 .. 16
    PIM_EVENT_F10 = 16,
    PIM_EVENT_HOME = 17,
    PIM_EVENT_END = 18,
    PIM_EVENT_PAGE_DOWN = 19,
    PIM_EVENT_PAGE_UP = 20,
    PIM_EVENT_DELETE = 21,
    PIM_EVENT_INSERT = 22,
    PIM_EVENT_MISSING_OBJECT = 23,
    // The console's input has ended: no key will come, so every loop ends.
    PIM_EVENT_INPUT_ENDED = 24,
};

// Line-editor input types.
enum : uint32_t {
    PIM_INPUT_DIGITS = 0,
    PIM_INPUT_DIGITS_AND_DOT = 1,
    PIM_INPUT_HEX = 2,
    PIM_INPUT_HEX_NO_BACKSPACE = 3,
    PIM_INPUT_BITS = 4,
    PIM_INPUT_ANY = 5,
};

constexpr uint32_t PIM_OBJECT_OPTION_CURSOR_AT_END = 0x1;  // start editing after the text
constexpr uint32_t PIM_OBJECT_TEXT_SIZE = 80;
constexpr uint8_t PIM_OBJECT_DEFAULT_WIDTH = 10;

struct PIM_OBJECT;
typedef void (*PIM_OBJECT_OPERATION)(PIM_OBJECT* object);
typedef uint32_t (*PIM_OBJECT_RUN)(PIM_OBJECT* object);
typedef void (*PIM_OBJECT_KEY_OPERATION)(PIM_OBJECT* object, uint32_t event);

struct PIM_OBJECT {
    uint32_t Type;
    uint32_t Options;
    uint8_t Row;
    uint8_t Column;
    uint8_t Width;
    uint8_t Style;  // progress-bar frame style
    uint32_t Id;    // the value a button returns, or a progress bar's percentage
    char Text[PIM_OBJECT_TEXT_SIZE];
    uint8_t HotKey;
    uint32_t Foreground;
    uint32_t Background;
    uint32_t FocusForeground;
    uint32_t FocusBackground;
    PIM_OBJECT* Previous;
    PIM_OBJECT* Next;
    PIM_OBJECT* Up;
    PIM_OBJECT* Down;
    PIM_OBJECT* Page;  // target of Page Down and Page Up
    PIM_OBJECT_OPERATION Prepare;
    PIM_OBJECT_RUN Run;
    PIM_OBJECT_OPERATION Leave;
    PIM_OBJECT_OPERATION Draw;
    PIM_OBJECT_OPERATION Refresh;
    PIM_OBJECT_OPERATION Activate;
    PIM_OBJECT_OPERATION Cancel;
    PIM_OBJECT_KEY_OPERATION OnKey;  // function keys, Home, End, Page Up, Page Down
    uint8_t UseScheme;
    uint8_t Focused;
    uint8_t Changed;
    void* UserData;
    uint8_t Visible;
    uint8_t ActivateOnEnter;
};

// The empty operation: an object's slot holding it (or none) does nothing.
void PimObjectDoNothing(PIM_OBJECT* object);
void PimObjectKeyDoNothing(PIM_OBJECT* object, uint32_t event);
KOR_STATUS PimInitializeObject(PIM_OBJECT* object, uint32_t type, bool useScheme);
// Edits `text` (room for width + 1 bytes) at the cursor; the event code that ended the edit.
uint32_t PimEditLine(char* text, uint32_t width, uint32_t inputType, uint32_t options, bool arrowsMove);
// The event loop over a ring of objects, started on `object`; the code of the last event.
uint32_t PimRunObjects(PIM_OBJECT* object);
// Draws an object unfocused (its Draw operation).
void PimDrawObject(PIM_OBJECT* object);

// ---- Message and input boxes ------------------------------------------------------------------
enum : uint32_t {
    PIM_MESSAGE_OK = 0,
    PIM_MESSAGE_OK_CANCEL = 1,
    PIM_MESSAGE_YES_NO = 2,
    PIM_MESSAGE_YES_NO_CANCEL = 3,
    PIM_MESSAGE_ABORT_RETRY = 4,
    PIM_MESSAGE_ABORT_RETRY_CANCEL = 5,
    PIM_MESSAGE_TEXT_INPUT = 12,
    PIM_MESSAGE_DECIMAL_INPUT = 13,
};
enum : uint32_t {
    PIM_BUTTON_OK = 0,
    PIM_BUTTON_MISSING_TEXT = 6,
    PIM_BUTTON_YES = 7,
    PIM_BUTTON_NO = 8,
    PIM_BUTTON_ABORT = 9,
    PIM_BUTTON_RETRY = 10,
    PIM_BUTTON_CANCEL = 11,
};
enum : uint32_t {
    PIM_MESSAGE_COLOR_SCHEME = 0,
    PIM_MESSAGE_COLOR_RED = 1,
    PIM_MESSAGE_COLOR_BROWN = 2,
};

uint32_t PimMessageBoxEx(const char* text, uint32_t kind, uint32_t color);
uint32_t PimMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
uint32_t PimErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The answer lives in a static 80-byte buffer, empty after CANCEL or Escape.
const char* PimInputBox(const char* text, const char* initialValue, bool textMode, uint32_t color);

// ---- Selection screens and menus ----------------------------------------------------------------
constexpr uint32_t PIM_SELECTION_MAX_ITEMS = 255;
constexpr uint32_t PIM_SELECTION_MAX_ACTIONS = 26;
constexpr uint32_t PIM_SELECTION_TEXT = 79;
constexpr uint32_t PIM_MENU_BAR_MAX_ITEMS = 50;
constexpr int32_t PIM_SELECTION_CANCELLED = -1;
constexpr int32_t PIM_SELECTION_REFRESH = -2;  // R or Insert
constexpr uint8_t PIM_SELECTION_REFRESH_CODE = 82;
constexpr uint8_t PIM_MENU_CANCELLED = 255;
constexpr uint8_t PIM_MENU_REFRESHED = 254;

typedef void (*PIM_KEY_ACTION_CALLBACK)(void* argument, uint32_t currentId, uint8_t ordinary);

struct PIM_KEY_ACTION {
    PIM_KEY_ACTION_CALLBACK Callback;
    uint8_t Key;
    uint8_t Ordinary;  // 1 an ordinary character, 0 an extended key
    void* Argument;
};

struct PIM_SELECTION_ITEM {
    PIM_OBJECT Control;
    char* Description;
    PIM_SELECTION_ITEM* Next;
    int HotKey;
};

struct PIM_SELECTION_SCREEN {
    PIM_SELECTION_ITEM* Items;
    uint32_t ItemCount;
    uint8_t VisibleRows;  // 0: all items visible
    uint32_t Selected;
    uint8_t HotKeys;
    uint8_t WholeScreen;
    uint8_t Border;
    uint8_t InnerPanel;
    uint8_t Shadow;
    uint8_t Centered;
    uint8_t Top;
    uint8_t Left;
    uint8_t DescriptionRow;
    uint8_t DescriptionColumn;
    uint8_t BottomMargin;
    uint8_t MinimumWidth;
    PIM_COLOR_PAIR* BorderColors;
    PIM_COLOR_PAIR* InnerColors;
    uint32_t TextForeground;
    uint32_t TextBackground;
    uint32_t DescriptionForeground;
    uint32_t DescriptionBackground;
    PIM_BOX Frame;
    PIM_KEY_ACTION KeyActions[PIM_SELECTION_MAX_ACTIONS];
    uint32_t KeyActionCount;
    uint8_t Done;
    char Title[PIM_SELECTION_TEXT + 1];
    // Run state: the first shown item and the result set by an item's key operation.
    uint32_t FirstShown;
    int32_t Result;
};

struct PIM_MENU_ITEM {
    int HotKey;
    const char* Name;
    const char* Description;
};

KOR_STATUS PimInitializeSelectionScreen(PIM_SELECTION_SCREEN* screen);
KOR_STATUS PimFreeSelectionScreen(PIM_SELECTION_SCREEN* screen);
KOR_STATUS PimSetSelectionLayout(PIM_SELECTION_SCREEN* screen, uint8_t visibleRows, uint8_t minimumWidth);
KOR_STATUS PimSetDescriptionPosition(PIM_SELECTION_SCREEN* screen, uint32_t row, uint32_t column);
KOR_STATUS PimSetDescriptionColors(PIM_SELECTION_SCREEN* screen, uint32_t foreground, uint32_t background);
KOR_STATUS PimSetSelectionHotKeys(PIM_SELECTION_SCREEN* screen, bool hotKeys);
KOR_STATUS PimSetSelectionColors(PIM_SELECTION_SCREEN* screen, bool wholeScreen, bool useScheme, uint32_t background,
                                 uint32_t foreground);
KOR_STATUS PimSetSelectionBorder(PIM_SELECTION_SCREEN* screen, bool border, uint32_t foreground, uint32_t background);
KOR_STATUS PimSetSelectionInnerPanel(PIM_SELECTION_SCREEN* screen, bool panel, uint32_t foreground,
                                     uint32_t background);
KOR_STATUS PimSetSelectionTitle(PIM_SELECTION_SCREEN* screen, const char* title);
KOR_STATUS PimAddSelectionItem(PIM_SELECTION_SCREEN* screen, const char* text, bool select, int hotKey,
                               uint32_t* index);
KOR_STATUS PimAddSelectionItemChecked(PIM_SELECTION_SCREEN* screen, const char* text, bool select, int hotKey,
                                      uint8_t* index);
KOR_STATUS PimSetSelectionItemDescription(PIM_SELECTION_SCREEN* screen, uint32_t index, char* text);
KOR_STATUS PimRemoveSelectionItem(PIM_SELECTION_SCREEN* screen, uint32_t index);
uint32_t PimGetSelectionItemCount(const PIM_SELECTION_SCREEN* screen);
uint32_t PimCheckSelectionItemCount(const PIM_SELECTION_SCREEN* screen);
KOR_STATUS PimSelectSelectionItem(PIM_SELECTION_SCREEN* screen, uint32_t index);
PIM_SELECTION_ITEM* PimGetSelectionItem(const PIM_SELECTION_SCREEN* screen, uint32_t index);
KOR_STATUS PimGetSelectionItemText(const PIM_SELECTION_SCREEN* screen, uint32_t index, char* buffer);
KOR_STATUS PimAddSelectionKeyAction(PIM_SELECTION_SCREEN* screen, PIM_KEY_ACTION_CALLBACK callback, uint8_t key,
                                    void* argument);
KOR_STATUS PimAddSelectionExtendedKeyAction(PIM_SELECTION_SCREEN* screen, PIM_KEY_ACTION_CALLBACK callback, uint8_t key,
                                            void* argument);
// The key-action callback that closes the screen; its argument is the screen.
void PimCloseSelectionScreen(void* screen, uint32_t currentId, uint8_t ordinary);
// Runs the screen; the result (an item's Id, -1 cancelled, -2 refresh) goes out as a byte.
KOR_STATUS PimShowSelectionScreen(PIM_SELECTION_SCREEN* screen, uint8_t* result);
KOR_STATUS PimShowMenuBar(PIM_SELECTION_SCREEN* screen, uint8_t* result);
// `result` in: the row to select; out: the chosen row, 255 cancelled, 254 refresh.
KOR_STATUS PimCreateMenuScreen(PIM_SELECTION_SCREEN* screen, const char* title, const PIM_MENU_ITEM* table,
                               uint8_t* result, bool withDescriptions);
KOR_STATUS PimCreateFilteredMenuScreen(PIM_SELECTION_SCREEN* screen, const char* title, const PIM_MENU_ITEM* table,
                                       const char* shown, uint8_t* result, bool withDescriptions);
void PimRefreshScreen();
typedef void (*PIM_BACKGROUND_PAINTER)(void* argument);
void PimSetBackgroundPainter(PIM_BACKGROUND_PAINTER painter, void* argument);
void PimClearBackgroundPainter();
void PimPaintBackground();
// Filter, order and patterns as PimGetDirectoryList takes them; the path in a static buffer,
// or NULL.
const char* PimOpenFileDialog(const char* title, uint32_t filter, uint32_t order, const char* const* patterns,
                              bool enterDirectories, bool restoreScreen, bool manualEntryOff);

// ---- Screen action word and value editors -----------------------------------------------------
constexpr uint16_t PIM_ACTION_NONE = 0;
constexpr uint16_t PIM_ACTION_EXIT = 0x00FE;
constexpr uint16_t PIM_ACTION_KEY = 0xF100;  // + the key's event code
constexpr uint16_t PIM_ACTION_ESCAPE = 0xF102;
constexpr uint16_t PIM_ACTION_REFRESH = 0xF10B;
constexpr uint16_t PIM_ACTION_COMMIT = 0xF10C;
constexpr uint16_t PIM_ACTION_SAVE = 0xF10D;
constexpr uint16_t PIM_ACTION_PAGE_DOWN_KEY = 0xF10F;
constexpr uint16_t PIM_ACTION_PAGE_UP_KEY = 0xF110;
constexpr uint16_t PIM_ACTION_PAGE_DOWN = 0xF113;
constexpr uint16_t PIM_ACTION_PAGE_UP = 0xF114;
constexpr uint16_t PIM_ACTION_COMMAND_BASE = 0xEA;  // (event + 0xEA) << 8

extern uint16_t PimActionCode;
extern PIM_OBJECT* PimCurrentControl;

// One extra key of a screen; a hot-key button points to it through its UserData.
struct PIM_EXTRA_KEY;
typedef void (*PIM_EXTRA_KEY_ACTION)(const PIM_EXTRA_KEY* key, uint32_t event, uint16_t actionCode);
constexpr uint32_t PIM_EXTRA_KEY_LABEL_SIZE = 80;
struct PIM_EXTRA_KEY {
    uint32_t Event;  // the event code the button stands for (a memory display's key)
    PIM_EXTRA_KEY_ACTION Action;
    uint64_t Key;         // the extended key of a read-only register list
    uint64_t ActionCode;  // what a register list compares the action word with
    char Label[PIM_EXTRA_KEY_LABEL_SIZE];
    char SecondLabel[PIM_EXTRA_KEY_LABEL_SIZE];
    uint8_t Exit;  // the screen ends after the action
};

void PimSetCurrentControl(PIM_OBJECT* control);
void PimActionEscape(PIM_OBJECT* object);
void PimActionFunctionKey(PIM_OBJECT* object, uint32_t event);
void PimActionRefresh(PIM_OBJECT* object);
void PimActionCommit(PIM_OBJECT* object);
void PimActionSave(PIM_OBJECT* object);
void PimActionPageDown(PIM_OBJECT* object);
void PimActionPageUp(PIM_OBJECT* object);
void PimActionHotKeyButton(PIM_OBJECT* object);
void PimActionExit(PIM_OBJECT* object);
void PimActionCommandKey(PIM_OBJECT* object, uint32_t event);
void PimActionDebugCommit(PIM_OBJECT* object);
void PimActionDebugSave(PIM_OBJECT* object);
void PimActionDebugFunctionKey(PIM_OBJECT* object, uint32_t event);
void PimActionCurrentField(PIM_OBJECT* object);

bool PimEditHexText(char* text, uint32_t length);
bool PimEditHexBits(char* text, uint32_t digits, uint32_t fieldType);
bool PimEditHexBitsField(char* text, uint32_t digits);
bool PimEditHexBitsText(char* text, uint32_t digits);
// Enter operation of an editable hexadecimal field whose UserData is the bound variable.
void PimEditHexField(PIM_OBJECT* control);

const char* PimValueToBitText(uint64_t value, uint32_t digits, bool grouped);
const char* PimHexTextToBitText(const char* text, bool grouped);
uint64_t PimBitTextToValue(const char* text);
KOR_STATUS PimLinkControls(PIM_OBJECT* first, PIM_OBJECT* second, bool vertical);
constexpr uint32_t PIM_HEX64_TEXT_SIZE = 17;
constexpr uint32_t PIM_DECIMAL64_TEXT_SIZE = 40;
void PimFormatHex64(char* buffer, uint64_t value);
void PimFormatDecimal64(char* buffer, uint64_t value, bool grouped);
void PimFormatUint64(char* buffer, uint64_t value, bool decimal, bool grouped);
void PimFormatHex64Text(char* buffer, uint64_t value);
void PimFormatDecimal64Grouped(char* buffer, uint64_t value);
void PimReverseString(char* text, uint32_t size);
uint64_t PimDecimalTextToValue(const char* text);
int PimUpperCase(char* text);
int PimGetFileBaseName(const char* path, char* name);
int PimGetNameBeforeDot(const char* text, char* name);
int PimGetFileExtension(const char* path, char* extension);
// The hexadecimal-word text: 0 valid, 1 invalid; the parse works in place and sets `length`
// to the bytes of the 16-bit words it stored.
int PimIsHexWordTextInvalid(const char* text, uint32_t length);
void PimParseHexWordText(uint8_t* words, uint32_t* length);
// Places the screen's item controls (found by their Id) from a table of (id, column group
// from 1) byte pairs ended by id 255; id 254 leaves a row empty. A group holds at most 19
// rows; column g stands at the screen's left + 1 + (g - 1) x columnStep, its rows from the
// screen's top + 1. Up and Down ring within a column, Left and Right across columns.
KOR_STATUS PimPlaceControlPoints(PIM_SELECTION_SCREEN* screen, uint32_t columnStep, const uint8_t* table);

// ---- Debug-output menu ------------------------------------------------------------------------
struct PIM_DEBUG_CATEGORY {
    const char* Name;
    uint32_t Mask;
};
KOR_STATUS PimShowDebugPrintMenu(const char* logPath, uint8_t* toFile, const PIM_DEBUG_CATEGORY* categories,
                                 uint32_t count);
KOR_STATUS PimShowDefaultDebugPrintMenu(const char* logPath, uint8_t* toFile);
