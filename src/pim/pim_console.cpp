// The terminal console: raw terminal modes, an 80-column screen model of 25 or 50 rows
// with colours and a cursor, and text output through escape sequences mirrored into a
// shadow buffer so that screens can be saved and restored.
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "kor_debug.h"
#include "kor_os.h"
#include "pim_console_state.h"

namespace {

constexpr char PIM_ESCAPE = 27;
constexpr size_t PIM_PRINT_BUFFER_SIZE = 1500;
// One less than the 80 columns, so a text placed at column 0 leaves the last column free.
constexpr size_t PIM_LINE_TEXT = 79;    // texts placed on a row
// The status text starts at column 1, so 78 characters fill columns 1 to 78.
constexpr size_t PIM_STATUS_TEXT = 78;  // texts on the status line
constexpr uint8_t PIM_ROWS_NORMAL = 25;
constexpr uint8_t PIM_ROWS_FIFTY = 50;

// The colour number is the index, in PC order and not in terminal order: 1 is blue (34) and 4 is
// red (31). Entries from 8 on are the bold forms of the first eight. The leading 0 resets all
// attributes, the background included, so a background sequence has to follow a foreground one.
const char* const PIM_FOREGROUND_FORMATS[PIM_FOREGROUND_COLORS] = {
    "%c[0;30m", "%c[0;34m", "%c[0;32m", "%c[0;36m", "%c[0;31m", "%c[0;35m", "%c[0;33m", "%c[0;37m",
    "%c[1;30m", "%c[1;34m", "%c[1;32m", "%c[1;36m", "%c[1;31m", "%c[1;35m", "%c[1;33m", "%c[1;37m",
};
const char* const PIM_BACKGROUND_FORMATS[PIM_BACKGROUND_COLORS] = {
    "%c[40m", "%c[44m", "%c[42m", "%c[46m", "%c[41m", "%c[45m", "%c[43m", "%c[47m",
};

}  // namespace

// Until a full-screen start sets ScreenRows it is 0, and PimSetCursorPosition then refuses every
// position. The escape strings are empty too until _PimBuildEscapes fills them.
PimConsole _pimConsole = {
    .FullScreen = true,
    .ScreenRows = 0,
    .ScreenColumns = PIM_SCREEN_COLUMNS,
    .ForegroundEscapes = {},
    .BackgroundEscapes = {},
    .CurrentForeground = PIM_COLOR_LIGHT_GREY,
    .CurrentBackground = PIM_COLOR_BLACK,
    .DefaultForeground = PIM_COLOR_LIGHT_GREY,
    .DefaultBackground = PIM_COLOR_BLACK,
    .CursorRow = 0,
    .CursorColumn = 0,
    .Shadow = {},
    .TerminalName = {},
    .SavedModes = {},
    .RawModes = {},
    .ModesFd = STDIN_FILENO,
    .ModesSaved = false,
    .BreakFlag = 0,
    .HotKeys = {},
    .MacroFile = NULL,
    .Recording = false,
    .Playback = false,
    .InputFd = STDIN_FILENO,
    .OutputFd = STDOUT_FILENO,
};

// Call this before PimInitializeConsole, which reads and changes the terminal modes of the input
// descriptor set here.
void PimSetConsoleDescriptors(int inputFd, int outputFd) {
    _pimConsole.InputFd = inputFd;
    _pimConsole.OutputFd = outputFd;
}

// The bytes bypass stdio, so pending stdout text is flushed first to keep the order on the screen.
// The loop goes on after a short write until everything is out.
void _PimConsoleWrite(const char* bytes, size_t count) {
    fflush(stdout);
    while (count > 0) {
        ssize_t written = write(_pimConsole.OutputFd, bytes, count);
        if (written <= 0) {
            return;  // the console's output is gone; the screen model stays consistent
        }
        bytes += written;
        count -= (size_t)written;
    }
}

static void _PimWriteText(const char* text) { _PimConsoleWrite(text, strlen(text)); }

// The attribute lets the compiler check the arguments against the format. The small buffer is
// meant for single control sequences, not for screen text.
static void _PimWriteFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void _PimWriteFormatted(const char* format, ...) {
    char buffer[64];
    va_list args;
    va_start(args, format);
    KorPrintStringFormattedSafeV(buffer, sizeof buffer, format, args);
    va_end(args);
    _PimWriteText(buffer);
}

static void _PimBuildEscapes() {
    for (size_t i = 0; i < PIM_FOREGROUND_COLORS; i++) {
        KorPrintStringFormattedSafe(_pimConsole.ForegroundEscapes[i], PIM_ESCAPE_SIZE, PIM_FOREGROUND_FORMATS[i],
                                    PIM_ESCAPE);
    }
    for (size_t i = 0; i < PIM_BACKGROUND_COLORS; i++) {
        KorPrintStringFormattedSafe(_pimConsole.BackgroundEscapes[i], PIM_ESCAPE_SIZE, PIM_BACKGROUND_FORMATS[i],
                                    PIM_ESCAPE);
    }
}

// The name is cleared first, so without TERM it is empty, and _PimPutText then uses the
// line-drawing set instead of the plain characters of "ansi".
static void _PimReadTerminalName() {
    memset(_pimConsole.TerminalName, 0, sizeof _pimConsole.TerminalName);
    const char* name = KorGetEnvironmentVariable("TERM", NULL, 0);
    if (name != NULL) {
        KorStringCopySafe(_pimConsole.TerminalName, sizeof _pimConsole.TerminalName, name,
                          sizeof _pimConsole.TerminalName - 1);
    }
}

// Starts the console in full-screen or line mode. The escape strings must be built before the
// colours are set at the end, and the terminal is reset before its modes are read, so that
// sequence goes out even when the start fails. Line mode leaves ScreenRows as it was.
KOR_STATUS PimInitializeConsole(bool fiftyRows, bool fullScreen) {
    PimRegisterStatusTexts();
    _pimConsole.FullScreen = fullScreen;
    _pimConsole.CurrentForeground = _pimConsole.DefaultForeground = PIM_COLOR_LIGHT_GREY;
    _pimConsole.CurrentBackground = _pimConsole.DefaultBackground = PIM_COLOR_BLACK;
    _pimConsole.BreakFlag = 0;
    _PimBuildEscapes();
    PimSetBreakHandler(true);
    // ESC c resets the terminal completely, so colours and character sets start from a known
    // state.
    _PimWriteFormatted("%cc", PIM_ESCAPE);
    // ESC % @ leaves UTF-8 and selects the default single-byte character set; the doubled percent
    // sign prints as one.
    _PimWriteFormatted("%c%%@", PIM_ESCAPE);
    if (fullScreen) {
        _pimConsole.ScreenRows = fiftyRows ? PIM_ROWS_FIFTY : PIM_ROWS_NORMAL;
    }
    _PimReadTerminalName();

    struct termios saved;
    if (tcgetattr(_pimConsole.InputFd, &saved) != 0) {
        KorDebugPrint(0x800000, "%s: terminal modes of the console input can't be read\n", __func__);
        return PIM_STATUS_INIT_FAILED;
    }
    struct termios raw = saved;
    // Input bytes arrive unchanged: the eighth bit is kept, Enter gives a carriage return instead
    // of a newline, and without IXON the keys Ctrl-S and Ctrl-Q reach the program instead of
    // stopping the output.
    raw.c_iflag &= ~(tcflag_t)(ISTRIP | INLCR | ICRNL | IUCLC | IXON);
    raw.c_cflag &= ~(tcflag_t)PARENB;
    // Without ICANON keys arrive at once, not line by line, and without ECHO they are not shown by
    // the terminal. ISIG is left alone, so this step does not stop the interrupt key from raising
    // its signal.
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
    // With VMIN and VTIME both 0, a read returns at once, with zero bytes when no key is waiting,
    // so the input can be polled.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // Full-screen output places its text by escape sequences and needs no newline translation. In
    // line mode OPOST stays as it was, so ordinary printed lines keep their carriage returns.
    if (fullScreen) {
        raw.c_oflag &= ~(tcflag_t)OPOST;
    }
    // Keep the modes of the first start when the console is started again without an exit.
    if (!_pimConsole.ModesSaved) {
        _pimConsole.SavedModes = saved;
        _pimConsole.ModesFd = _pimConsole.InputFd;
    }
    _pimConsole.RawModes = raw;
    _pimConsole.ModesSaved = true;
    // The guard is set up before the modes change, and the failure path below restores the modes
    // before it releases the guard.
    _PimGuardTerminalModes();
    if (tcsetattr(_pimConsole.InputFd, TCSANOW, &raw) != 0) {
        _PimRestoreTerminalModes();
        _PimReleaseTerminalGuard();
        KorDebugPrint(0x800000, "%s: raw terminal modes can't be applied\n", __func__);
        return PIM_STATUS_INIT_FAILED;
    }
    // The colours come before the clearing, because PimClearScreen fills the shadow buffer with
    // the current ones.
    if (fullScreen) {
        PimSetForegroundColor(_pimConsole.CurrentForeground);
        PimSetBackgroundColor(_pimConsole.CurrentBackground);
        PimClearScreen();
    }
    return KOR_SUCCESS;
}

KOR_STATUS PimInitializeFullScreenConsole(bool fiftyRows) { return PimInitializeConsole(fiftyRows, true); }

// The closing colour and reset sequences go out first, and the terminal modes are restored
// afterwards, before the guard is released. An open debug log file is closed as well. The default
// colours are set in full-screen mode only.
KOR_STATUS PimExitConsole(bool clear) {
    if (_pimConsole.FullScreen) {
        PimSetForegroundColor(_pimConsole.DefaultForeground);
        PimSetBackgroundColor(_pimConsole.DefaultBackground);
        if (clear) {
            _PimWriteFormatted("%cc", PIM_ESCAPE);
        }
    } else if (clear) {
        PimClearScreen();
    }
    if (KorIsDebugLogFileOpen()) {
        KorCloseDebugLogFile();
    }
    _PimRestoreTerminalModes();
    _PimReleaseTerminalGuard();
    return KOR_SUCCESS;
}

bool PimIsFiftyRowMode() { return _pimConsole.ScreenRows != PIM_ROWS_NORMAL; }

bool PimIsFullScreen() { return _pimConsole.FullScreen; }

uint8_t PimGetScreenRows() { return _pimConsole.ScreenRows; }

// ---- Colours and cursor --------------------------------------------------------------------

KOR_STATUS PimSetForegroundColor(uint32_t color) {
    // A refused colour changes neither the model nor the terminal.
    if (color >= PIM_FOREGROUND_COLORS) {
        return KOR_INVALID_PARAMETER;
    }
    _pimConsole.CurrentForeground = color;
    _PimWriteText(_pimConsole.ForegroundEscapes[color]);
    return KOR_SUCCESS;
}

// Numbers that are valid only as foreground get their own status: 12 is a light foreground but has
// no background form, so it returns PIM_STATUS_BAD_BACKGROUND, while a number outside both ranges
// is an invalid parameter.
KOR_STATUS PimSetBackgroundColor(uint32_t color) {
    if (color >= PIM_FOREGROUND_COLORS) {
        return KOR_INVALID_PARAMETER;
    }
    if (color >= PIM_BACKGROUND_COLORS) {
        return PIM_STATUS_BAD_BACKGROUND;
    }
    _pimConsole.CurrentBackground = color;
    _PimWriteText(_pimConsole.BackgroundEscapes[color]);
    return KOR_SUCCESS;
}

uint32_t PimGetForegroundColor() { return _pimConsole.CurrentForeground; }

uint32_t PimGetBackgroundColor() { return _pimConsole.CurrentBackground; }

// Moves the terminal's cursor and records the position, without a range check (used to
// put a cursor back that may stand after the last column).
static void _PimMoveCursor(uint8_t row, uint8_t column) {
    // The terminal counts from 1 and the model from 0, so row 0, column 0 is sent as 1;1.
    _PimWriteFormatted("%c[%d;%dH", PIM_ESCAPE, row + 1, column + 1);
    _pimConsole.CursorRow = row;
    _pimConsole.CursorColumn = column;
}

KOR_STATUS PimSetCursorPosition(uint32_t row, uint32_t column) {
    // The check works on the full 32-bit numbers, before they are narrowed to bytes; otherwise row
    // 256 would pass as row 0.
    if (row >= _pimConsole.ScreenRows || column >= PIM_SCREEN_COLUMNS) {
        return PIM_STATUS_OUT_OF_RANGE;
    }
    _PimMoveCursor((uint8_t)row, (uint8_t)column);
    return KOR_SUCCESS;
}

// Returns the position kept in the model; the terminal itself is not asked. The column can be 80
// after text has filled a row to its end.
KOR_STATUS PimGetCursorPosition(uint8_t* row, uint8_t* column) {
    if (row == NULL || column == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    *row = _pimConsole.CursorRow;
    *column = _pimConsole.CursorColumn;
    return KOR_SUCCESS;
}

void PimClearScreen() {
    if (!_pimConsole.FullScreen) {
        // The command writes to the terminal from its own process, so buffered text must go out
        // first or it would appear after the clearing. This path leaves the shadow buffer and the
        // recorded cursor alone.
        fflush(stdout);
        if (system("clear") == -1) {
            KorDebugPrint(0x800000, "%s: the clear command could not be run\n", __func__);
        }
        return;
    }
    _PimWriteFormatted("%c[2J", PIM_ESCAPE);
    // The erase sequence does not move the cursor, so it is sent to the top left corner
    // separately.
    PimSetCursorPosition(0, 0);
    for (uint32_t row = 0; row < _pimConsole.ScreenRows && row < PIM_SCREEN_MAX_ROWS; row++) {
        for (uint32_t column = 0; column < PIM_SCREEN_COLUMNS; column++) {
            _pimConsole.Shadow[row][column] = {_pimConsole.CurrentForeground, _pimConsole.CurrentBackground, ' '};
        }
    }
}

// ---- Output ----------------------------------------------------------------------------------

// The line-drawing replacement of one PC double-line box character, or NULL.
static const char* _PimTranslateBoxCharacter(uint8_t character, bool ansi) {
    struct BOX {
        uint8_t Pc;
        const char* Ansi;
        const char* LineDrawing;
    };
    // Each line-drawing entry switches to the terminal's drawing set with ESC ( 0, sends one
    // letter and switches back with ESC ( B, so the plain characters that follow are not drawn as
    // lines.
    static const BOX boxes[] = {
        {0xBA, "|", "\033(0x\033(B"}, {0xBB, "-", "\033(0k\033(B"}, {0xBC, "-", "\033(0j\033(B"},
        {0xC8, "-", "\033(0m\033(B"}, {0xC9, "-", "\033(0l\033(B"}, {0xCD, "-", "\033(0q\033(B"},
    };
    for (const BOX& box : boxes) {
        if (box.Pc == character) {
            return ansi ? box.Ansi : box.LineDrawing;
        }
    }
    return NULL;
}

// Writes `count` bytes at the cursor, cut to the room left on the row, in the current
// colours, and mirrors them into the shadow buffer. A zero byte is shown as a blank.
static void _PimPutText(const char* text, size_t count) {
    // The column can be 80 after a full row, which leaves no room. At column 75, ten characters
    // are cut to five and the cursor ends at column 80; text does not wrap to the next row.
    size_t room = _pimConsole.CursorColumn < PIM_SCREEN_COLUMNS ? PIM_SCREEN_COLUMNS - _pimConsole.CursorColumn : 0;
    if (count > room) {
        count = room;
    }
    // The foreground must go first, because its sequence resets all attributes and would undo a
    // background sent before it.
    _PimWriteText(_pimConsole.ForegroundEscapes[_pimConsole.CurrentForeground]);
    _PimWriteText(_pimConsole.BackgroundEscapes[_pimConsole.CurrentBackground]);

    bool ansi = strcmp(_pimConsole.TerminalName, "ansi") == 0;
    // The longest replacement is 7 bytes, so 80 characters need at most 560 of these 640 bytes.
    char out[PIM_SCREEN_COLUMNS * 8];
    size_t length = 0;
    for (size_t i = 0; i < count; i++) {
        uint8_t character = (uint8_t)text[i];
        const char* replacement = _PimTranslateBoxCharacter(character, ansi);
        if (replacement != NULL) {
            size_t size = strlen(replacement);
            memcpy(out + length, replacement, size);
            length += size;
        } else {
            out[length++] = character == 0 ? ' ' : (char)character;
        }
        // The shadow keeps the original byte, not its replacement or the blank shown for zero, so
        // a saved screen is translated anew when it is restored.
        if (_pimConsole.CursorRow < PIM_SCREEN_MAX_ROWS) {
            _pimConsole.Shadow[_pimConsole.CursorRow][_pimConsole.CursorColumn + i] = {
                _pimConsole.CurrentForeground, _pimConsole.CurrentBackground, character};
        }
    }
    _PimConsoleWrite(out, length);
    _pimConsole.CursorColumn = (uint8_t)(_pimConsole.CursorColumn + count);
}

// A NULL format gives an empty text. The callers use the returned length to cut the text to its
// place.
static size_t _PimFormat(char* buffer, const char* format, va_list args) {
    memset(buffer, 0, PIM_PRINT_BUFFER_SIZE);
    if (format == NULL) {
        return 0;
    }
    KorPrintStringFormattedSafeV(buffer, PIM_PRINT_BUFFER_SIZE, format, args);
    return strlen(buffer);
}

void PimPrint(const char* format, ...) {
    char buffer[PIM_PRINT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    size_t length = _PimFormat(buffer, format, args);
    va_end(args);
    _PimPutText(buffer, length);
}

// The cursor moves first and a refused position ends the call, so nothing is printed at the old
// place.
static KOR_STATUS _PimPrintTextAt(uint32_t row, uint32_t column, const char* text, size_t length) {
    KOR_STATUS status = PimSetCursorPosition(row, column);
    if (status != KOR_SUCCESS) {
        return status;
    }
    _PimPutText(text, length);
    return KOR_SUCCESS;
}

// The cut to 79 characters is only the first limit; _PimPutText cuts again to the room on the row,
// so at column 70 ten characters appear.
KOR_STATUS PimPrintAt(uint32_t row, uint32_t column, const char* format, ...) {
    char buffer[PIM_PRINT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    size_t length = _PimFormat(buffer, format, args);
    va_end(args);
    return _PimPrintTextAt(row, column, buffer, length > PIM_LINE_TEXT ? PIM_LINE_TEXT : length);
}

KOR_STATUS PimPrintCentered(uint32_t row, const char* format, ...) {
    char buffer[PIM_PRINT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    size_t length = _PimFormat(buffer, format, args);
    va_end(args);
    if (length > PIM_LINE_TEXT) {
        length = PIM_LINE_TEXT;
    }
    // The free columns are halved and rounded down: 20 characters start at column 30, and 5
    // characters at 75 / 2 = 37.
    uint32_t column = length >= PIM_SCREEN_COLUMNS ? 0 : (uint32_t)(PIM_SCREEN_COLUMNS - length) / 2;
    return _PimPrintTextAt(row, column, buffer, length);
}

// Writes `length` bytes of text on the status line (row screen rows - 2, column 1) and
// puts the cursor back. Nothing is written when the screen has no status line.
static void _PimWriteStatusLine(const char* text, size_t length) {
    // Also keeps the subtraction below from wrapping around when no full-screen start has set the
    // rows.
    if (_pimConsole.ScreenRows < 2) {
        return;
    }
    uint8_t row = _pimConsole.CursorRow;
    uint8_t column = _pimConsole.CursorColumn;
    if (_PimPrintTextAt(_pimConsole.ScreenRows - 2u, 1, text, length) == KOR_SUCCESS) {
        // _PimMoveCursor is used because the saved column may be 80, which PimSetCursorPosition
        // would refuse.
        _PimMoveCursor(row, column);
    }
}

// Only the new text is written, so the tail of a longer earlier message stays until it is blanked.
void PimPrintStatusLine(const char* format, ...) {
    char buffer[PIM_PRINT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    size_t length = _PimFormat(buffer, format, args);
    va_end(args);
    _PimWriteStatusLine(buffer, length > PIM_STATUS_TEXT ? PIM_STATUS_TEXT : length);
}

// The length must not exceed the 78 blanks held here; both callers cut it before the call.
static void _PimBlankStatusLine(size_t length) {
    char blanks[PIM_STATUS_TEXT];
    memset(blanks, ' ', sizeof blanks);
    _PimWriteStatusLine(blanks, length);
}

// The text is formatted only to learn its length. Pass the format and arguments of the message
// shown, so that exactly its columns are blanked.
void PimClearStatusLine(const char* format, ...) {
    char buffer[PIM_PRINT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    size_t length = _PimFormat(buffer, format, args);
    va_end(args);
    _PimBlankStatusLine(length > PIM_STATUS_TEXT ? PIM_STATUS_TEXT : length);
}

void PimShowStatusMessage(const char* format, ...) {
    char buffer[PIM_PRINT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    size_t length = _PimFormat(buffer, format, args);
    va_end(args);
    if (length > PIM_STATUS_TEXT) {
        length = PIM_STATUS_TEXT;
    }
    _PimWriteStatusLine(buffer, length);
    // The message stays on the line until this call returns; then as many columns are blanked as
    // were written.
    PimGetKey(NULL);
    _PimBlankStatusLine(length);
}

// ---- Shadow buffer ---------------------------------------------------------------------------

KOR_STATUS PimSaveScreen(PIM_SCREEN_CELL* buffer) {
    if (buffer == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    // With ScreenRows at 0 nothing is copied and the call still succeeds.
    memcpy(buffer, _pimConsole.Shadow, sizeof(PIM_SCREEN_CELL) * PIM_SCREEN_COLUMNS * _pimConsole.ScreenRows);
    return KOR_SUCCESS;
}

// The buffer must come from a screen with at least as many rows as the current one, since the loop
// reads 80 cells for each current row.
KOR_STATUS PimRestoreScreen(const PIM_SCREEN_CELL* buffer) {
    if (buffer == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    for (int row = (int)_pimConsole.ScreenRows - 1; row >= 0; row--) {
        for (uint32_t column = 0; column < PIM_SCREEN_COLUMNS; column++) {
            const PIM_SCREEN_CELL& cell = buffer[(size_t)row * PIM_SCREEN_COLUMNS + column];
            // Every cell is positioned on its own. Setting its colours here also changes the
            // current colours, so afterwards they are those of the last cell drawn, at row 0,
            // column 79, and the recorded cursor stands just after it.
            PimSetCursorPosition((uint32_t)row, column);
            PimSetBackgroundColor(cell.Background);
            PimSetForegroundColor(cell.Foreground);
            char character = (char)cell.Character;
            // Writing through _PimPutText fills the shadow buffer again, so it matches the
            // restored screen.
            _PimPutText(&character, 1);
        }
    }
    return KOR_SUCCESS;
}

// The limits are those of the buffer, not of the current screen, so rows below a 25-row screen can
// be read too. The pointer leads into the live buffer, and its cell changes with later output.
const PIM_SCREEN_CELL* PimGetShadowCell(uint32_t row, uint32_t column) {
    if (row >= PIM_SCREEN_MAX_ROWS || column >= PIM_SCREEN_COLUMNS) {
        return NULL;
    }
    return &_pimConsole.Shadow[row][column];
}
