// A program run on a pseudo-terminal and what a terminal shows of it: the far end of the
// pty types keys as a terminal sends them, and a terminal emulator (libvterm) renders the
// program's output into cells (text, colours, cursor) for the test to read back.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace lumora_test {

// Key sequences as an xterm-like terminal sends them.
namespace keys {
inline const std::string Up = "\033[A";
inline const std::string Down = "\033[B";
inline const std::string Right = "\033[C";
inline const std::string Left = "\033[D";
inline const std::string Home = "\033[H";
inline const std::string End = "\033[F";
inline const std::string Insert = "\033[2~";
inline const std::string PageUp = "\033[5~";
inline const std::string PageDown = "\033[6~";
inline const std::string Tab = "\t";
inline const std::string ShiftTab = "\033[Z";
inline const std::string Enter = "\r";
inline const std::string Escape = "\033";
inline const std::string Backspace = "\x7f";
// F1 .. F12.
std::string F(int number);
}  // namespace keys

class TerminalScreen {
public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;
    static constexpr int kWaitMs = 5000;

    TerminalScreen();
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Starts the program on a fresh 25 x 80 pseudo-terminal with the environment entries
    // added (TERM is xterm unless given); a program started before is ended first.
    bool Start(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& environment = {});
    // Sends one key and waits until the program has read it (the pty's input queue is
    // empty), rendering what it writes meanwhile.
    bool Press(const std::string& key);
    // Presses every character of `text` as its own key.
    bool Type(const std::string& text);
    // Renders output until the condition holds; false after `timeoutMs` without it.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs);
    bool WaitForText(int row, int column, const std::string& text, int timeoutMs = kWaitMs);
    // Waits until the program has ended (rendering its last output); its wait status.
    bool WaitForExit(int* status, int timeoutMs = kWaitMs);
    void Signal(int signalNumber);

    // What the terminal shows: the text of cells (line drawing as its Unicode characters),
    // colours as console colour numbers (0-15, bold counting as bright; -1 the default).
    std::string Text(int row, int column, int count) const;
    std::string Row(int row) const;
    int Foreground(int row, int column) const;
    int Background(int row, int column) const;
    void Cursor(int* row, int* column) const;
    // The row and column where `text` first stands on the screen, or false.
    bool Find(const std::string& text, int* row, int* column) const;
    // Every byte the program wrote, and the text after the last "RESULT " up to the line end.
    const std::string& Raw() const { return raw_; }
    std::string Result() const;
    // True when the pty's modes are those it had before the program started.
    bool ModesAreOriginal() const;
    std::string Dump() const;

private:
    bool Drain(int timeoutMs);
    void Stop();
    void Reset();

    int master_ = -1;
    int slave_ = -1;
    pid_t child_ = -1;
    bool exited_ = false;
    int status_ = 0;
    struct termios original_ {};
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string raw_;
};

}  // namespace lumora_test
