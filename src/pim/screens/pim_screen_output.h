// Private to the screens of the console library: the drawing helpers they share.
#pragma once

#include "kor_debug.h"
#include "pim.h"

constexpr uint32_t PIM_SCREEN_LAST_COLUMN = PIM_SCREEN_COLUMNS - 1;
constexpr uint32_t PIM_SCREEN_TEXT_SIZE = 1500;  // formatted texts of boxes and messages

// Writes `count` bytes of `text` at row, column in the colours (a colour that the console
// refuses leaves the current one); nothing outside the screen.
void _PimWriteAt(uint32_t row, uint32_t column, const char* text, uint32_t count, uint32_t foreground,
                 uint32_t background);
// Writes `count` blanks at row, column on `background`.
void _PimFillAt(uint32_t row, uint32_t column, uint32_t count, uint32_t foreground, uint32_t background);
// A filled box over the frame given, bordered in `border` (none: no border); the caller
// sets the rest (title, shadow, panel).
PIM_BOX _PimFilledBox(uint32_t top, uint32_t left, uint32_t bottom, uint32_t right, uint32_t fillBackground,
                      const PIM_COLOR_PAIR* border);
// Copies at most `count` characters of `text` (NULL: none) into `destination` of `size` bytes
// and always ends it with a terminator inside `size`: a text as long as its field is kept whole
// and terminated, which the bounded copy of the OS layer leaves open.
void _PimCopyText(char* destination, size_t size, const char* text, size_t count);
// The save area of the last text window or message box (50 rows).
PIM_SCREEN_CELL* _PimSavedScreenArea();

constexpr uint32_t PIM_EVENT_NONE = 0xFF;  // a key that is no event
constexpr uint8_t PIM_KEY_ENTER = 13;
constexpr uint8_t PIM_KEY_LINE_FEED = 10;
constexpr uint8_t PIM_KEY_TAB = 9;

// The event code of a key: Enter, Tab, Escape, the arrows, F1 to F10, Home, End, Page Down,
// Page Up, Delete and Insert; Shift-Tab goes back as Left does. PIM_EVENT_NONE for others.
uint32_t _PimEventOfKey(const PIM_KEY* key);

// The box under a list for the focused item's description; the list keeps free rows for it.
void _PimDrawDescriptionBox(PIM_SELECTION_SCREEN* screen, const char* title);
