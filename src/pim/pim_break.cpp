// Break signals, the termination hold and the terminal guard. The break handler turns
// SIGINT, SIGABRT and SIGTRAP into a recorded break so that they do not end the process.
// The termination hold does the same for SIGTERM and SIGHUP while a step that must not be
// cut short (a write into an adapter) runs, and gives back the actions they had. The guard puts the
// terminal's saved modes back however the process ends while the console holds the
// terminal in raw mode: at exit, and on the termination signals whose action was the
// default when the console started.
#include <termios.h>

#include <csignal>
#include <cstdlib>

#include "pim_console_state.h"

namespace {

constexpr int PIM_BREAK_SIGNALS[] = {SIGINT, SIGABRT, SIGTRAP};
constexpr int PIM_TERMINATION_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t PIM_TERMINATION_COUNT = sizeof PIM_TERMINATION_SIGNALS / sizeof PIM_TERMINATION_SIGNALS[0];

constexpr int PIM_HELD_SIGNALS[] = {SIGTERM, SIGHUP};
constexpr size_t PIM_HELD_COUNT = sizeof PIM_HELD_SIGNALS / sizeof PIM_HELD_SIGNALS[0];

bool _pimExitGuardArmed = false;
bool _pimSignalGuardArmed[PIM_TERMINATION_COUNT] = {};

// The termination hold: how deep it is nested, the actions it replaced, and the first signal
// it kept (0 for none).
uint32_t _pimHoldDepth = 0;
struct sigaction _pimHeldActions[PIM_HELD_COUNT] = {};
volatile sig_atomic_t _pimHeldSignal = 0;

}  // namespace

static void _PimOnBreakSignal(int signalNumber);

static void _PimInstallBreakHandler(int signalNumber) {
    struct sigaction action = {};
    action.sa_handler = _PimOnBreakSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, NULL);
}

static void _PimOnBreakSignal(int signalNumber) {
    _PimInstallBreakHandler(signalNumber);
    _pimConsole.BreakFlag = 1;
}

void PimSetBreakHandler(bool enable) {
    for (int signalNumber : PIM_BREAK_SIGNALS) {
        if (enable) {
            _PimInstallBreakHandler(signalNumber);
        } else {
            signal(signalNumber, SIG_DFL);
        }
    }
    if (enable) {
        _pimConsole.BreakFlag = 0;
        _pimHeldSignal = 0;
    }
}

bool PimIsBreakRequested() { return _pimConsole.BreakFlag != 0; }

void PimClearBreak() { _pimConsole.BreakFlag = 0; }

// ---- Termination hold ---------------------------------------------------------------------

static void _PimOnHeldSignal(int signalNumber) {
    if (_pimHeldSignal == 0) {
        _pimHeldSignal = signalNumber;
    }
}

void PimHoldTerminationSignals(bool hold) {
    if (hold) {
        if (_pimHoldDepth++ != 0) {
            return;
        }
        struct sigaction action = {};
        action.sa_handler = _PimOnHeldSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < PIM_HELD_COUNT; i++) {
            sigaction(PIM_HELD_SIGNALS[i], &action, &_pimHeldActions[i]);
        }
        return;
    }
    if (_pimHoldDepth == 0 || --_pimHoldDepth != 0) {
        return;
    }
    for (size_t i = 0; i < PIM_HELD_COUNT; i++) {
        sigaction(PIM_HELD_SIGNALS[i], &_pimHeldActions[i], NULL);
    }
}

int PimGetHeldTerminationSignal() { return _pimHeldSignal; }

// ---- Terminal guard -----------------------------------------------------------------------

void _PimRestoreTerminalModes() {
    if (_pimConsole.ModesSaved) {
        tcsetattr(_pimConsole.ModesFd, TCSANOW, &_pimConsole.SavedModes);
        _pimConsole.ModesSaved = false;
    }
}

static void _PimRestoreAtExit() { _PimRestoreTerminalModes(); }

static void _PimOnTerminationSignal(int signalNumber) {
    // tcsetattr, signal and raise are safe in a signal handler.
    _PimRestoreTerminalModes();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void _PimGuardTerminalModes() {
    if (!_pimExitGuardArmed) {
        _pimExitGuardArmed = atexit(_PimRestoreAtExit) == 0;
    }
    for (size_t i = 0; i < PIM_TERMINATION_COUNT; i++) {
        if (_pimSignalGuardArmed[i]) {
            continue;
        }
        struct sigaction current = {};
        if (sigaction(PIM_TERMINATION_SIGNALS[i], NULL, &current) != 0 || current.sa_handler != SIG_DFL) {
            continue;  // a handler of the program's own stays in place
        }
        struct sigaction action = {};
        action.sa_handler = _PimOnTerminationSignal;
        sigemptyset(&action.sa_mask);
        _pimSignalGuardArmed[i] = sigaction(PIM_TERMINATION_SIGNALS[i], &action, NULL) == 0;
    }
}

void _PimReleaseTerminalGuard() {
    for (size_t i = 0; i < PIM_TERMINATION_COUNT; i++) {
        if (_pimSignalGuardArmed[i]) {
            signal(PIM_TERMINATION_SIGNALS[i], SIG_DFL);
            _pimSignalGuardArmed[i] = false;
        }
    }
}
