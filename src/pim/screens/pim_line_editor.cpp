// The one-line editor of the screens: edits a text at the cursor, accepting the characters
// of its input type, and ends on the keys that leave a field.
#include <cstring>

#include "pim_console_state.h"
#include "pim_screen_output.h"

namespace {
constexpr uint8_t PIM_KEY_DELETE = 0x53;
constexpr uint8_t PIM_FIRST_PRINTABLE = 32;
constexpr uint8_t PIM_LAST_PRINTABLE = 126;
}  // namespace

uint32_t _PimEventOfKey(const PIM_KEY* key) {
    if (key->Ordinary) {
        switch (key->Code) {
        case PIM_KEY_ENTER:
        case PIM_KEY_LINE_FEED: return PIM_EVENT_ENTER;
        case PIM_KEY_TAB: return PIM_EVENT_TAB;
        default: return PIM_EVENT_NONE;
        }
    }
    if (key->Code >= PIM_KEY_F1 && key->Code <= PIM_KEY_F10) {
        return PIM_EVENT_F1 + (key->Code - PIM_KEY_F1);
    }
    switch (key->Code) {
    case PIM_KEY_ESCAPE: return PIM_EVENT_ESCAPE;
    case PIM_KEY_UP: return PIM_EVENT_UP;
    case PIM_KEY_DOWN: return PIM_EVENT_DOWN;
    case PIM_KEY_RIGHT: return PIM_EVENT_RIGHT;
    case PIM_KEY_LEFT:
    case PIM_KEY_SHIFT_TAB: return PIM_EVENT_LEFT;
    case PIM_KEY_HOME: return PIM_EVENT_HOME;
    case PIM_KEY_END: return PIM_EVENT_END;
    case PIM_KEY_PAGE_DOWN: return PIM_EVENT_PAGE_DOWN;
    case PIM_KEY_PAGE_UP: return PIM_EVENT_PAGE_UP;
    case PIM_KEY_DELETE: return PIM_EVENT_DELETE;
    case PIM_KEY_INSERT: return PIM_EVENT_INSERT;
    default: return PIM_EVENT_NONE;
    }
}

static bool _PimIsAccepted(uint8_t c, uint32_t inputType) {
    switch (inputType) {
    case PIM_INPUT_DIGITS: return c >= '0' && c <= '9';
    case PIM_INPUT_DIGITS_AND_DOT: return (c >= '0' && c <= '9') || c == '.';
    case PIM_INPUT_HEX:
    case PIM_INPUT_HEX_NO_BACKSPACE: return PimIsHexDigit(c);
    case PIM_INPUT_BITS: return c == '0' || c == '1';
    default:
        // Control bytes and bytes above ASCII never enter a text.
        return c >= PIM_FIRST_PRINTABLE && c <= PIM_LAST_PRINTABLE;
    }
}

uint32_t PimEditLine(char* text, uint32_t width, uint32_t inputType, uint32_t options, bool arrowsMove) {
    if (text == NULL) {
        return PIM_EVENT_MISSING_OBJECT;
    }
    if (width > PIM_SCREEN_LAST_COLUMN) {
        width = PIM_SCREEN_LAST_COLUMN;
    }
    const bool fullScreen = PimIsFullScreen();
    uint32_t length = (uint32_t)strnlen(text, width);
    text[length] = '\0';
    uint8_t row = 0, origin = 0;
    PimGetCursorPosition(&row, &origin);
    uint32_t position = fullScreen && (options & PIM_OBJECT_OPTION_CURSOR_AT_END) != 0 ? length : 0;
    if (position >= width && width > 0) {
        position = width - 1;
    }
    if (fullScreen) {
        PimSetCursorPosition(row, origin + position);
    }
    for (;;) {
        PIM_KEY key = {};
        if (PimGetKey(&key) != KOR_SUCCESS) {
            text[length] = '\0';
            return PIM_EVENT_INPUT_ENDED;
        }
        if (key.Ordinary && key.Code == PIM_KEY_BACKSPACE) {
            if (inputType == PIM_INPUT_HEX_NO_BACKSPACE || position == 0) {
                continue;
            }
            // The character before the cursor goes; the rest of the text closes up.
            memmove(text + position - 1, text + position, length - position + 1);
            length--;
            position--;
            if (fullScreen) {
                PimSetCursorPosition(row, origin + position);
                PimPrint("%s ", text + position);
                PimSetCursorPosition(row, origin + position);
            } else if (position == length) {
                _PimConsoleWrite("\b \b", 3);
            }
            continue;
        }
        uint32_t event = _PimEventOfKey(&key);
        if (key.Code == PIM_KEY_SHIFT_TAB && !key.Ordinary) {
            text[length] = '\0';
            return PIM_EVENT_LEFT;
        }
        if (event == PIM_EVENT_LEFT || event == PIM_EVENT_RIGHT) {
            if (!arrowsMove) {
                text[length] = '\0';
                return event;
            }
            if (event == PIM_EVENT_LEFT && position > 0) {
                position--;
            } else if (event == PIM_EVENT_RIGHT && position < length && position + 1 < width && fullScreen) {
                position++;
            }
            if (fullScreen) {
                PimSetCursorPosition(row, origin + position);
            }
            continue;
        }
        if (event != PIM_EVENT_NONE) {
            text[length] = '\0';
            return event;
        }
        if (!key.Ordinary || !_PimIsAccepted(key.Code, inputType) || position >= width) {
            continue;
        }
        if (fullScreen) {
            PimPrint("%c", key.Code);
        } else {
            char echo = (char)key.Code;
            _PimConsoleWrite(&echo, 1);
        }
        text[position] = (char)key.Code;
        if (position == length) {
            length++;
            text[length] = '\0';
        }
        position++;
        if (fullScreen && position >= width) {
            PimSetCursorPosition(row, origin + width - 1);  // the cursor stays on the field
        }
    }
}
