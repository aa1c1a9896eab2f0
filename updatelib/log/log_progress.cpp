// Console progress display: a spinner in a ten-column frame, or a percentage bar.
#include <cstring>

#include "kor_os.h"
#include "log_state.h"

constexpr uint32_t VEM_SPINNER_COLUMNS = 10;
constexpr uint32_t VEM_BAR_WIDTH = 50;

static void _VemConsoleBack(uint32_t columns) {
    for (uint32_t i = 0; i < columns; i++) {
        fputc('\b', stdout);
    }
}

void _VemProgressStep() {
    static const char glyphs[4] = {'-', '|', '+', '*'};

    gVemLog.StepCounter = (gVemLog.StepCounter + 1) % 4;
    if (gVemLog.StepCounter == 0) {
        fputc(gVemLog.FillCharacter, stdout);
        gVemLog.FillCounter = (gVemLog.FillCounter + 1) % VEM_SPINNER_COLUMNS;
        if (gVemLog.FillCounter == 0) {
            _VemConsoleBack(VEM_SPINNER_COLUMNS);
            gVemLog.FillCharacter = gVemLog.FillCharacter == '*' ? '.' : '*';
        }
    }
    fputc(glyphs[gVemLog.StepCounter], stdout);
    fputc('\b', stdout);
    fflush(stdout);
}

void VemStartProgress() {
    gVemLog.Flags |= VEM_LOG_FLAG_PROGRESS;
    fputs("[..........]", stdout);
    _VemConsoleBack(VEM_SPINNER_COLUMNS + 1);
    gVemLog.FillCharacter = '*';
    gVemLog.StepCounter = 0;
    gVemLog.FillCounter = 0;
    fflush(stdout);
}

void VemStopProgress() { gVemLog.Flags &= ~VEM_LOG_FLAG_PROGRESS; }

void VemShowProgress(uint32_t percent) {
    if (!VemIsLogOnConsole()) {
        if ((gVemLog.Flags & VEM_LOG_FLAG_PROGRESS) != 0) {
            _VemProgressStep();
        }
        return;
    }
    if (percent > 100) {
        percent = 100;
    }
    uint32_t value = gVemLog.ProgressStart + (gVemLog.ProgressEnd - gVemLog.ProgressStart) * percent / 100;

    char line[VEM_BAR_WIDTH + 3];
    line[0] = '|';
    line[VEM_BAR_WIDTH + 1] = '|';
    line[VEM_BAR_WIDTH + 2] = '\0';
    char* bar = line + 1;
    uint32_t filled = value / 2;
    if (value <= 3) {
        bar[0] = '>';
        memset(bar + 1, '.', VEM_BAR_WIDTH - 1);
    } else if (filled >= VEM_BAR_WIDTH) {
        memset(bar, '=', VEM_BAR_WIDTH);
    } else {
        memset(bar, '=', filled - 1);
        bar[filled - 1] = '>';
        memset(bar + filled, '.', VEM_BAR_WIDTH - filled);
    }
    char label[8];
    KorPrintStringFormattedSafe(label, sizeof(label), "[%3u%%]", value);
    memcpy(line + 23, label, 6);

    VemLogMessage(VEM_LOG_NONE, "\r%s", line);
}

void VemEndProgress() {
    if (VemIsLogOnConsole()) {
        VemLogMessage(VEM_LOG_NONE, "\n");
    }
}

VEM_STATUS VemSetProgressRange(uint32_t start, uint32_t end) {
    if (start > end || end > 100) {
        return VEM_STATUS_BAD_PARAMETER;
    }
    gVemLog.ProgressStart = start;
    gVemLog.ProgressEnd = end;
    return VEM_STATUS_SUCCESS;
}

void VemResetProgressRange() {
    gVemLog.ProgressStart = 0;
    gVemLog.ProgressEnd = 100;
}
