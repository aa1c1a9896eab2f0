// Key input of the console: decoding of terminal byte sequences into PC-style key codes,
// waiting and polling reads, hot keys, and the key macro recorder and player.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kor_os.h"
#include "pim_console_state.h"

namespace {

constexpr size_t PIM_KEY_READ_SIZE = 7;
constexpr uint32_t PIM_KEY_POLL_MS = 10;
constexpr uint32_t PIM_MACRO_KEY_DELAY_MS = 200;
constexpr uint8_t PIM_BYTE_DELETE = 127;

struct PIM_KEY_SEQUENCE {
    const char* Bytes;  // what follows the Escape byte
    uint8_t Code;
};

const PIM_KEY_SEQUENCE PIM_KEY_SEQUENCES[] = {
    {"OP", PIM_KEY_F1},         {"[[A", PIM_KEY_F1},     {"OQ", PIM_KEY_F2},        {"[[B", PIM_KEY_F2},
    {"OR", PIM_KEY_F3},         {"[[C", PIM_KEY_F3},     {"OS", PIM_KEY_F4},        {"[[D", PIM_KEY_F4},
    {"[[E", PIM_KEY_F5},        {"[15~", PIM_KEY_F5},    {"[17~", PIM_KEY_F6},      {"[18~", PIM_KEY_F7},
    {"[19~", PIM_KEY_F8},       {"[20~", PIM_KEY_F9},    {"[21~", PIM_KEY_F10},     {"[23~", PIM_KEY_F11},
    {"[24~", PIM_KEY_F12},      {"OH", PIM_KEY_HOME},    {"[H", PIM_KEY_HOME},      {"[1~", PIM_KEY_HOME},
    {"OA", PIM_KEY_UP},         {"[A", PIM_KEY_UP},      {"[5~", PIM_KEY_PAGE_UP},  {"OD", PIM_KEY_LEFT},
    {"[D", PIM_KEY_LEFT},       {"OC", PIM_KEY_RIGHT},   {"[C", PIM_KEY_RIGHT},     {"OF", PIM_KEY_END},
    {"[F", PIM_KEY_END},        {"[4~", PIM_KEY_END},    {"OB", PIM_KEY_DOWN},      {"[B", PIM_KEY_DOWN},
    {"[6~", PIM_KEY_PAGE_DOWN}, {"[2~", PIM_KEY_INSERT}, {"[Z", PIM_KEY_SHIFT_TAB},
};

PIM_KEY _pimSpareKey;  // the key record of callers that pass none

// Bytes of one read beyond the key taken from it (keys typed ahead or pasted); the next
// read takes them first.
uint8_t _pimPendingBytes[PIM_KEY_READ_SIZE];
uint32_t _pimPendingCount = 0;

}  // namespace

void PimDecodeKey(const uint8_t* bytes, uint32_t count, PIM_KEY* key) {
    if (key == NULL) {
        return;
    }
    if (bytes == NULL || count == 0) {
        *key = {0, 0};
        return;
    }
    if (bytes[0] != PIM_KEY_ESCAPE) {
        *key = {bytes[0] == PIM_BYTE_DELETE ? (uint8_t)PIM_KEY_BACKSPACE : bytes[0], 1};
        return;
    }
    *key = {PIM_KEY_ESCAPE, 0};
    for (const PIM_KEY_SEQUENCE& sequence : PIM_KEY_SEQUENCES) {
        size_t length = strlen(sequence.Bytes);
        if (count - 1 >= length && memcmp(bytes + 1, sequence.Bytes, length) == 0) {
            key->Code = sequence.Code;
            return;
        }
    }
}

// The number of bytes the first key of `bytes` takes: one character, a known sequence, or
// an unknown sequence up to its final byte; a lone Escape is one byte.
static uint32_t _PimKeyLength(const uint8_t* bytes, uint32_t count) {
    if (bytes[0] != PIM_KEY_ESCAPE || count == 1) {
        return 1;
    }
    for (const PIM_KEY_SEQUENCE& sequence : PIM_KEY_SEQUENCES) {
        size_t length = strlen(sequence.Bytes);
        if (count - 1 >= length && memcmp(bytes + 1, sequence.Bytes, length) == 0) {
            return (uint32_t)length + 1;
        }
    }
    if (bytes[1] != '[' && bytes[1] != 'O') {
        return 1;
    }
    for (uint32_t i = 2; i < count; i++) {
        if (bytes[i] >= 0x40 && bytes[i] <= 0x7E && !(bytes[1] == '[' && i == 2 && bytes[i] == '[')) {
            return i + 1;
        }
    }
    return count;
}

// Decodes the first key of the bytes read and keeps the rest for the next read.
static void _PimTakeKey(const uint8_t* bytes, uint32_t count, PIM_KEY* key) {
    PimDecodeKey(bytes, count, key);
    uint32_t length = _PimKeyLength(bytes, count);
    _pimPendingCount = count - length;
    memmove(_pimPendingBytes, bytes + length, _pimPendingCount);
}

// One read of up to 7 bytes (the bytes kept from the last read first); the count read, 0
// when nothing was there, -1 when the input has ended (end of a file or pipe, or a read
// error other than "try again").
static int _PimReadKeyBytes(uint8_t* bytes) {
    if (_pimPendingCount > 0) {
        // The kept bytes may end in the first part of a sequence whose rest is waiting.
        memcpy(bytes, _pimPendingBytes, _pimPendingCount);
        int count = (int)_pimPendingCount;
        _pimPendingCount = 0;
        ssize_t more = read(_pimConsole.InputFd, bytes + count, PIM_KEY_READ_SIZE - (size_t)count);
        return more > 0 ? count + (int)more : count;
    }
    ssize_t count = read(_pimConsole.InputFd, bytes, PIM_KEY_READ_SIZE);
    if (count > 0) {
        return (int)count;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return 0;
    }
    // A terminal in raw mode reads 0 bytes while no key is pressed; anything else that
    // reads 0 bytes has reached its end.
    if (count == 0 && isatty(_pimConsole.InputFd)) {
        return 0;
    }
    return -1;
}

KOR_STATUS PimWaitForKey(PIM_KEY* key) {
    if (key == NULL) {
        key = &_pimSpareKey;
    }
    uint8_t bytes[PIM_KEY_READ_SIZE];
    for (;;) {
        KorDelayMilliseconds(PIM_KEY_POLL_MS);
        int count = _PimReadKeyBytes(bytes);
        if (count > 0) {
            _PimTakeKey(bytes, (uint32_t)count, key);
            return KOR_SUCCESS;
        }
        if (count < 0) {
            // No key will ever come: waiting on would hang the caller.
            *key = {0, 0};
            return PIM_STATUS_NO_KEYSTROKE;
        }
    }
}

KOR_STATUS PimReadKey(PIM_KEY* key) {
    if (key == NULL) {
        key = &_pimSpareKey;
    }
    uint8_t bytes[PIM_KEY_READ_SIZE];
    int count = _PimReadKeyBytes(bytes);
    if (count <= 0) {
        *key = {0, 0};
        return PIM_STATUS_NO_KEYSTROKE;
    }
    _PimTakeKey(bytes, (uint32_t)count, key);
    return KOR_SUCCESS;
}

void PimWaitForKeyPress(int fd) {
    struct termios current = {};
    const bool terminal = tcgetattr(fd, &current) == 0;
    // The guard restores what it saved first: when the console already holds the terminal
    // in raw mode, its saved modes stay the ones to restore, and the wait puts back the
    // console's modes itself.
    const bool guarded = terminal && !_pimConsole.ModesSaved;
    if (terminal) {
        struct termios raw = current;
        raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (guarded) {
            _pimConsole.SavedModes = current;
            _pimConsole.ModesFd = fd;
            _pimConsole.ModesSaved = true;
            _PimGuardTerminalModes();
        }
        tcsetattr(fd, TCSANOW, &raw);
    }
    char key = 0;
    while (read(fd, &key, 1) < 0 && errno == EINTR) {
    }
    if (guarded) {
        _PimRestoreTerminalModes();
        _PimReleaseTerminalGuard();
    } else if (terminal) {
        tcsetattr(fd, TCSANOW, &current);
    }
}

// ---- Key macros ----------------------------------------------------------------------------

static KOR_STATUS _PimOpenMacro(const char* path, const char* mode) {
    if (path == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    PimStopKeyMacro();
    _pimConsole.MacroFile = KorOpenFile(path, mode);
    return _pimConsole.MacroFile == NULL ? KOR_INVALID_PARAMETER : KOR_SUCCESS;
}

KOR_STATUS PimStartKeyRecording(const char* path) {
    KOR_STATUS status = _PimOpenMacro(path, "w");
    _pimConsole.Recording = status == KOR_SUCCESS;
    return status;
}

KOR_STATUS PimStartKeyPlayback(const char* path) {
    KOR_STATUS status = _PimOpenMacro(path, "r");
    _pimConsole.Playback = status == KOR_SUCCESS;
    return status;
}

KOR_STATUS PimStopKeyMacro() {
    if (_pimConsole.MacroFile != NULL) {
        KorCloseFile(_pimConsole.MacroFile);
        _pimConsole.MacroFile = NULL;
    }
    _pimConsole.Recording = false;
    _pimConsole.Playback = false;
    return KOR_SUCCESS;
}

static void _PimRecordKey(const PIM_KEY* key) {
    if (_pimConsole.MacroFile == NULL) {
        return;
    }
    fprintf(_pimConsole.MacroFile, "%u\n", (unsigned)key->Code + 256u * (key->Ordinary ? 1u : 0u));
    fflush(_pimConsole.MacroFile);
}

// The next key of the playback file. The end of the file stops the macro.
static KOR_STATUS _PimNextMacroKey(PIM_KEY* key) {
    *key = {0, 0};
    int number = 0;
    if (_pimConsole.MacroFile == NULL || KorScanFormattedFile(_pimConsole.MacroFile, "%d", &number) != 1) {
        PimStopKeyMacro();
        return PIM_STATUS_NO_KEYSTROKE;
    }
    if (number == 0) {
        return PIM_STATUS_NO_KEYSTROKE;
    }
    *key = {(uint8_t)(number & 0xFF), (uint8_t)(number >= 256 ? 1 : 0)};
    KorDelayMilliseconds(PIM_MACRO_KEY_DELAY_MS);
    return KOR_SUCCESS;
}

// ---- Hot keys ------------------------------------------------------------------------------

static PIM_HOT_KEY* _PimFindHotKey(uint8_t code) {
    for (PIM_HOT_KEY& entry : _pimConsole.HotKeys) {
        if (entry.Code == code) {
            return &entry;
        }
    }
    return NULL;
}

KOR_STATUS PimRegisterHotKey(uint8_t code, PIM_HOT_KEY_CALLBACK callback, void* userData) {
    if (code == 0) {
        return KOR_INVALID_PARAMETER;  // 0 marks a free entry
    }
    for (PIM_HOT_KEY& entry : _pimConsole.HotKeys) {
        if (entry.Code == code || entry.Code == 0) {
            entry = {code, callback, userData};
            return KOR_SUCCESS;
        }
    }
    return PIM_STATUS_OUT_OF_RANGE;
}

KOR_STATUS PimUnregisterHotKey(uint8_t code) {
    PIM_HOT_KEY* entry = code == 0 ? NULL : _PimFindHotKey(code);
    if (entry == NULL) {
        return PIM_STATUS_OUT_OF_RANGE;
    }
    *entry = {0, NULL, NULL};
    return KOR_SUCCESS;
}

static bool _PimIsExtendedF1(const PIM_KEY* key) { return key->Code == PIM_KEY_F1 && key->Ordinary == 0; }

KOR_STATUS PimGetKey(PIM_KEY* key) {
    if (key == NULL) {
        key = &_pimSpareKey;
    }
    for (;;) {
        if (_pimConsole.Playback) {
            KOR_STATUS status = _PimNextMacroKey(key);
            if (status != KOR_SUCCESS) {
                return status;
            }
        } else {
            KOR_STATUS status = PimWaitForKey(key);
            if (status != KOR_SUCCESS) {
                return status;
            }
            if (_pimConsole.Recording && _PimIsExtendedF1(key)) {
                PimStopKeyMacro();
                return KOR_SUCCESS;
            }
            if (_pimConsole.Recording) {
                _PimRecordKey(key);
            }
        }
        if (key->Code == 0 || key->Ordinary != 0) {
            return KOR_SUCCESS;
        }
        PIM_HOT_KEY* entry = _PimFindHotKey(key->Code);
        if (entry == NULL) {
            return KOR_SUCCESS;
        }
        if (entry->Callback != NULL) {
            entry->Callback(entry->UserData, _pimConsole.HotKeys, entry, key->Code);
        }
    }
}

KOR_STATUS PimPollKey(PIM_KEY* key) {
    KOR_STATUS status = PIM_STATUS_NO_KEYSTROKE;
    if (key != NULL) {
        status = PimReadKey(key);
    } else {
        key = &_pimSpareKey;
    }
    if (status != KOR_SUCCESS) {
        if (!_pimConsole.Playback) {
            return PIM_STATUS_NO_KEYSTROKE;
        }
        status = _PimNextMacroKey(key);
        if (status != KOR_SUCCESS) {
            return status;
        }
    } else if ((_pimConsole.Recording || _pimConsole.Playback) && _PimIsExtendedF1(key)) {
        PimStopKeyMacro();
        return KOR_SUCCESS;
    } else if (_pimConsole.Playback) {
        status = _PimNextMacroKey(key);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    if (key->Code == 0 || key->Ordinary != 0) {
        return KOR_SUCCESS;
    }
    PIM_HOT_KEY* entry = _PimFindHotKey(key->Code);
    if (entry != NULL && entry->Callback != NULL) {
        entry->Callback(entry->UserData, _pimConsole.HotKeys, entry, key->Code);
    }
    return KOR_SUCCESS;
}
