/*
 * Runs a program on a pseudo-terminal and feeds its output to a libvterm screen, so that a test
 * can send keys and read back text, colours and the cursor. Output reaches raw_ and the screen
 * through Drain, which the press and wait methods call while they wait; the reading methods show
 * the state as of the last Drain. The parent keeps the slave end open to query the input queue and
 * the terminal modes.
 */
#include "terminal_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace lumora_test {

namespace keys {
std::string F(int number) {
    static const char* const sequences[] = {"\033OP",   "\033OQ",   "\033OR",   "\033OS",   "\033[15~", "\033[17~",
                                            "\033[18~", "\033[19~", "\033[20~", "\033[21~", "\033[23~", "\033[24~"};
    // Numbers outside 1 to 12 give an empty string; F(5) takes index 4, "\033[15~".
    return number >= 1 && number <= 12 ? sequences[number - 1] : "";
}
}  // namespace keys

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped to 0, because poll takes a negative timeout as "wait forever". Less than a whole
    // millisecond left also counts as expired.
    return left > 0 ? (int)left : 0;
}

// Encodes one code point in one to four bytes: 0x2500 falls in the three-byte case and becomes E2
// 94 80.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back((char)c);
    } else if (c < 0x800) {
        out.push_back((char)(0xC0 | (c >> 6)));
        out.push_back((char)(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back((char)(0xE0 | (c >> 12)));
        out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
        out.push_back((char)(0x80 | (c & 0x3F)));
    } else {
        out.push_back((char)(0xF0 | (c >> 18)));
        out.push_back((char)(0x80 | ((c >> 12) & 0x3F)));
        out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
        out.push_back((char)(0x80 | (c & 0x3F)));
    }
}

}  // namespace

TerminalScreen::TerminalScreen() {
    vterm_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() {
    Reset();
    vterm_free(vterm_);
}

void TerminalScreen::Reset() {
    // The child has to be killed and reaped while child_ still holds its pid, so this comes before
    // the fields are cleared.
    Stop();
    if (slave_ >= 0) {
        close(slave_);
    }
    if (master_ >= 0) {
        close(master_);
    }
    slave_ = master_ = -1;
    child_ = -1;
    exited_ = false;
    status_ = 0;
    raw_.clear();
    vterm_screen_reset(screen_, 1);
}

void TerminalScreen::Stop() {
    // Once reaped, the pid may belong to another process, so exited_ guards every kill. SIGKILL
    // cannot be caught, so the blocking waitpid does not depend on the child's cooperation.
    if (child_ > 0 && !exited_) {
        kill(child_, SIGKILL);
        waitpid(child_, &status_, 0);
        exited_ = true;
    }
}

bool TerminalScreen::Start(const std::vector<std::string>& argv,
                           const std::vector<std::pair<std::string, std::string>>& environment) {
    Reset();
    struct winsize size = {};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    if (argv.empty() || openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        return false;
    }
    // Taken before the fork, so these are the modes before the program could change them;
    // ModesAreOriginal compares against them.
    if (tcgetattr(slave_, &original_) != 0) {
        return false;
    }
    // Keeps the master end from staying open in the program after execv.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    child_ = fork();
    if (child_ < 0) {
        return false;
    }
    if (child_ == 0) {
        setenv("TERM", "xterm", 1);
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        // Makes the slave the child's controlling terminal and its standard input, output and
        // error.
        if (login_tty(slave_) != 0) {
            _exit(120);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path. It returns only on failure, and
        // _exit then skips the exit handlers and stream buffers copied from the test process.
        execv(args[0], args.data());
        _exit(121);
    }
    return true;
}

// Takes at most one read of output, waiting up to timeoutMs for it; true means that bytes arrived.
bool TerminalScreen::Drain(int timeoutMs) {
    struct pollfd fd = {master_, POLLIN, 0};
    int ready = poll(&fd, 1, timeoutMs);
    if (ready <= 0 || (fd.revents & POLLIN) == 0) {
        return false;
    }
    char buffer[8192];
    ssize_t count = read(master_, buffer, sizeof buffer);
    if (count <= 0) {
        return false;
    }
    raw_.append(buffer, (size_t)count);
    vterm_input_write(vterm_, buffer, (size_t)count);
    return true;
}

// Sends the key, then waits until the slave's input queue is empty, meaning the program has read
// it. The reaction may not be on the screen yet, so a test still waits for that with WaitFor.
bool TerminalScreen::Press(const std::string& key) {
    if (write(master_, key.data(), key.size()) != (ssize_t)key.size()) {
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
        int queued = 0;
        if (ioctl(slave_, FIONREAD, &queued) != 0) {
            return false;
        }
        if (queued == 0) {
            return true;
        }
        if (remainingMs(deadline) == 0) {
            return false;
        }
        // Taking output here keeps a program that is blocked on a full terminal from never
        // reaching its next read.
        Drain(10);
    }
}

bool TerminalScreen::Type(const std::string& text) {
    for (char c : text) {
        if (!Press(std::string(1, c))) {
            return false;
        }
    }
    return true;
}

bool TerminalScreen::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!condition()) {
        int left = remainingMs(deadline);
        if (left == 0) {
            return false;
        }
        // Slices of at most 20 ms let the condition be tested again even when no output comes.
        Drain(left < 20 ? left : 20);
    }
    return true;
}

bool TerminalScreen::WaitForText(int row, int column, const std::string& text, int timeoutMs) {
    int cells = 0;
    for (char c : text) {
        // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), since Text takes a
        // number of cells: a two-byte "é" adds 1.
        cells += ((unsigned char)c & 0xC0) != 0x80;
    }
    return WaitFor([&] { return Text(row, column, cells) == text; }, timeoutMs);
}

bool TerminalScreen::WaitForExit(int* status, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!exited_) {
        pid_t done = waitpid(child_, &status_, WNOHANG);
        if (done == child_) {
            exited_ = true;
            break;
        }
        if (remainingMs(deadline) == 0) {
            return false;
        }
        // A program may block on unread output and never exit, so draining goes on during the
        // wait.
        Drain(10);
    }
    // Output written just before the exit can still be queued; it is taken now so that Result and
    // the screen include it.
    while (Drain(0)) {
    }
    // This is the raw waitpid status, to be read with WIFEXITED, WEXITSTATUS and the like.
    if (status != nullptr) {
        *status = status_;
    }
    return true;
}

void TerminalScreen::Signal(int signalNumber) {
    if (child_ > 0 && !exited_) {
        kill(child_, signalNumber);
    }
}

std::string TerminalScreen::Text(int row, int column, int count) const {
    std::string out;
    for (int c = column; c < column + count && c < kColumns; c++) {
        VTermScreenCell cell;
        // An empty cell becomes a space, which keeps later characters in their columns.
        if (vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell) == 0 || cell.chars[0] == 0) {
            out.push_back(' ');
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; i++) {
            appendUtf8(out, cell.chars[i]);
        }
    }
    return out;
}

std::string TerminalScreen::Row(int row) const { return Text(row, 0, kColumns); }

// The console numbers its colours as a PC text screen does (1 blue, 4 red, ...); the
// terminal's indexed colours are in escape-sequence order (1 red, 4 blue, ...).
static int colorNumber(const VTermColor& color, bool bold) {
    static const int consoleOfIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // A colour given as RGB has no console number and yields -1.
    if (!VTERM_COLOR_IS_INDEXED(&color)) {
        return -1;
    }
    int index = color.indexed.idx;
    if (index >= 16) {
        return index;
    }
    // Index 4 (blue) becomes 1, and its bright form 12 becomes 1 + 8 = 9. Bold raises a dark
    // colour the same way: bold red is 4 + 8 = 12.
    int console = consoleOfIndex[index % 8] + (index >= 8 ? 8 : 0);
    return bold && console < 8 ? console + 8 : console;
}

int TerminalScreen::Foreground(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return colorNumber(cell.fg, cell.attrs.bold != 0);
}

int TerminalScreen::Background(int row, int column) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    // Bold brightens the foreground only, so it is not passed on here.
    return colorNumber(cell.bg, false);
}

void TerminalScreen::Cursor(int* row, int* column) const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    *row = pos.row;
    *column = pos.col;
}

bool TerminalScreen::Find(const std::string& text, int* row, int* column) const {
    // Rows are searched from the top and one at a time, so text that wraps onto the next row is
    // not found.
    for (int r = 0; r < kRows; r++) {
        std::string line = Row(r);
        size_t at = line.find(text);
        if (at != std::string::npos) {
            // Columns count cells, not bytes: count the characters before the match.
            int cells = 0;
            for (size_t i = 0; i < at; i++) {
                cells += ((unsigned char)line[i] & 0xC0) != 0x80;
            }
            *row = r;
            *column = cells;
            return true;
        }
    }
    return false;
}

std::string TerminalScreen::Result() const {
    // The last "RESULT " in the raw output counts, and the answer runs from after its 7 characters
    // to the line's end, or to the end of the output if no line end has arrived.
    size_t at = raw_.rfind("RESULT ");
    if (at == std::string::npos) {
        return "<no result>";
    }
    size_t end = raw_.find_first_of("\r\n", at);
    return raw_.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
}

bool TerminalScreen::ModesAreOriginal() const {
    struct termios now;
    // Asked through the parent's own slave descriptor, so it works after the program has exited.
    if (tcgetattr(slave_, &now) != 0) {
        return false;
    }
    return now.c_iflag == original_.c_iflag && now.c_oflag == original_.c_oflag && now.c_cflag == original_.c_cflag &&
           now.c_lflag == original_.c_lflag && now.c_cc[VMIN] == original_.c_cc[VMIN] &&
           now.c_cc[VTIME] == original_.c_cc[VTIME];
}

std::string TerminalScreen::Dump() const {
    std::string out = "\n";
    for (int r = 0; r < kRows; r++) {
        // The bar marks the right edge, making trailing spaces visible in a failure message.
        out += Row(r) + "|\n";
    }
    return out;
}

}  // namespace lumora_test
