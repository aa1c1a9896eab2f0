// Runs a built program as a user would: in a working folder, with a chosen environment,
// standard input from the test, standard output and error captured, and its exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumora_e2e {

struct RunResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    int signal = 0;     // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string workingDirectory;
    // Set (value) or removed (nullopt) on top of the test's own environment.
    std::map<std::string, std::optional<std::string>> environment;
    std::string input;  // written to standard input, which is then closed
    // When set, standard input is this terminal (the far end of a pseudo-terminal the test
    // holds) instead of a pipe, and `input` is not used.
    int inputTerminal = -1;
    // How long the program may run before it is killed (a guard against a hanging program);
    // runs that read a whole flash chip through the firmware need longer in sanitizer builds.
    int guardSeconds = 120;
};

// How a host made for a test keeps time. Virtual time (what tests use) lets the firmware's
// waits, the tools' polls and their timeouts pass without spending them: a wait advances the
// host's clock instead. Real time is for tests of the real clock alone.
enum class HostTime { Virtual, Real };

// Makes a simulated host in `host` with `hostsim create HOST ARGUMENTS...` (a preset, --from
// FILE), then sets its time mode. Answers the result of the command that failed, else the
// last one's.
RunResult MakeHost(const std::string& host, const std::vector<std::string>& arguments = {},
                   HostTime time = HostTime::Virtual);

// What the tools run with against the simulated host in `host`: the working folder, HOME and
// the state folder inside it (so that no default host of the user's is touched), and none of
// the environment settings that would change what a run writes (a configuration, debug logs).
RunOptions HostRunOptions(const std::string& workingDirectory, const std::string& host);

// xmllint's verdict on a file: "" when it is well formed, else what xmllint said.
std::string XmlFaults(const std::string& path);
// True when xmllint can be run (tests that need it skip without it).
bool HaveXmllint();

// The values of an inventory's "\t<name> : <value>" lines for the names asked for; a name that
// stands on more than one line takes the first or the last of them.
enum class RepeatedLine { First, Last };
std::map<std::string, std::string> InventoryValues(const std::string& inventory, const std::vector<std::string>& names,
                                                   RepeatedLine repeated = RepeatedLine::Last);
// Those values as one line, "name=value; " each, in name order.
std::string ValuesText(const std::map<std::string, std::string>& values);

// Runs the program to its end.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options);

// A program left running: standard input stays open until closeInput or the end.
class RunningProgram {
public:
    RunningProgram(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Reads standard output until it holds the text; false at the end of output or after
    // the guard time (so that a broken program cannot hang the suite).
    bool waitForOutput(const std::string& text);
    void writeInput(const std::string& text);
    void closeInput();
    // Sends a signal to the program.
    void sendSignal(int signalNumber);
    // Closes standard input, reads the rest and waits for the exit.
    RunResult finish();

private:
    bool readSome(int timeoutMs);

    pid_t pid_ = -1;
    std::chrono::seconds guard_;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    RunResult result_;
};

}  // namespace lumora_e2e
