// Private to the console library: the one console state of the process, shared by the
// screen output, the key input and the terminal guard.
#pragma once

#include <csignal>
#include <cstdio>
#include <termios.h>

#include "pim.h"

constexpr size_t PIM_ESCAPE_SIZE = 15;         // escapes of at most 14 characters
constexpr size_t PIM_TERMINAL_NAME_SIZE = 25;  // TERM, at most 24 characters
constexpr size_t PIM_FOREGROUND_COLORS = 16;
constexpr size_t PIM_BACKGROUND_COLORS = 8;

struct PimConsole {
    bool FullScreen;
    uint8_t ScreenRows;
    uint8_t ScreenColumns;
    char ForegroundEscapes[PIM_FOREGROUND_COLORS][PIM_ESCAPE_SIZE];
    char BackgroundEscapes[PIM_BACKGROUND_COLORS][PIM_ESCAPE_SIZE];
    uint32_t CurrentForeground;
    uint32_t CurrentBackground;
    uint32_t DefaultForeground;
    uint32_t DefaultBackground;
    uint8_t CursorRow;
    uint8_t CursorColumn;
    PIM_SCREEN_CELL Shadow[PIM_SCREEN_MAX_ROWS][PIM_SCREEN_COLUMNS];
    char TerminalName[PIM_TERMINAL_NAME_SIZE];
    struct termios SavedModes;
    struct termios RawModes;
    int ModesFd;                       // the terminal whose modes SavedModes hold
    volatile sig_atomic_t ModesSaved;  // SavedModes hold the terminal's modes and raw modes are applied
    volatile sig_atomic_t BreakFlag;
    PIM_HOT_KEY HotKeys[PIM_HOT_KEY_COUNT];
    FILE* MacroFile;
    bool Recording;
    bool Playback;
    int InputFd;
    int OutputFd;
};

extern PimConsole _pimConsole;

// Writes bytes to the console's output after flushing standard output.
void _PimConsoleWrite(const char* bytes, size_t count);
// Puts the saved terminal modes back when raw modes are applied; safe in a signal handler.
void _PimRestoreTerminalModes();
// Arms the restore of the terminal modes at process exit and on termination signals.
void _PimGuardTerminalModes();
// Disarms the termination-signal part of the guard (after the console's own exit).
void _PimReleaseTerminalGuard();
