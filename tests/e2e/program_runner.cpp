#include "program_runner.h"

#include "long_pass.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace lumora_e2e {

namespace {

// A sanitizer build runs a program several times slower, and a loaded machine slower again:
// the guard against a hanging program waits four times as long there, so that it never ends
// a run that is only slow (a hang is still ended, and so is the test by its CTest timeout).
constexpr int kGuardScale = lumora_test::kSanitizerBuild ? 4 : 1;

void closeFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

}  // namespace

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const RunOptions& options)
    : guard_(options.guardSeconds * kGuardScale) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(options.inputTerminal >= 0 ? options.inputTerminal : in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], options.inputTerminal}) {
            if (fd > STDERR_FILENO) {
                close(fd);
            }
        }
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        for (const auto& [name, value] : options.environment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    input_ = in[1];
    output_ = out[0];
    error_ = err[0];
    // A program that ends without reading its input must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    if (options.inputTerminal >= 0) {
        closeInput();
    } else if (!options.input.empty()) {
        writeInput(options.input);
    }
}

void RunningProgram::sendSignal(int signalNumber) {
    if (pid_ > 0) {
        kill(pid_, signalNumber);
    }
}

RunningProgram::~RunningProgram() {
    if (pid_ > 0) {
        finish();
    }
}

void RunningProgram::writeInput(const std::string& text) {
    size_t done = 0;
    while (input_ >= 0 && done < text.size()) {
        ssize_t n = write(input_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += (size_t)n;
    }
}

void RunningProgram::closeInput() { closeFd(input_); }

bool RunningProgram::readSome(int timeoutMs) {
    pollfd fds[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
    int ready = poll(fds, 2, timeoutMs);
    if (ready <= 0) {
        return ready == 0 || errno == EINTR;
    }
    char buffer[4096];
    bool open = false;
    for (int index = 0; index < 2; ++index) {
        int& fd = index == 0 ? output_ : error_;
        if (fd < 0) {
            continue;
        }
        if ((fds[index].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n > 0) {
                (index == 0 ? result_.out : result_.err).append(buffer, (size_t)n);
            } else if (n == 0 || errno != EINTR) {
                closeFd(fd);
            }
        }
        open = open || fd >= 0;
    }
    return open;
}

bool RunningProgram::waitForOutput(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + guard_;
    while (result_.out.find(text) == std::string::npos) {
        if (output_ < 0 || std::chrono::steady_clock::now() > end) {
            return false;
        }
        readSome(100);
    }
    return true;
}

RunResult RunningProgram::finish() {
    closeInput();
    auto end = std::chrono::steady_clock::now() + guard_;
    while ((output_ >= 0 || error_ >= 0) && std::chrono::steady_clock::now() < end) {
        readSome(100);
    }
    if (pid_ > 0) {
        if (output_ >= 0 || error_ >= 0) {
            kill(pid_, SIGKILL);  // still running after the guard time
        }
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        pid_ = -1;
    }
    closeFd(output_);
    closeFd(error_);
    return result_;
}

RunOptions HostRunOptions(const std::string& workingDirectory, const std::string& host) {
    RunOptions o;
    o.workingDirectory = workingDirectory;
    o.environment = {
        {"HOSTSIM_DIR", host},          {"HOME", workingDirectory},     {"XDG_STATE_HOME", workingDirectory + "/state"},
        {"TAV_CONFIG", std::nullopt},   {"ZT_DEBUG_LOG", std::nullopt}, {"ZT_DEBUG_SYSLOG", std::nullopt},
        {"VEM_DEBUGLOG", std::nullopt},
    };
    return o;
}

RunResult MakeHost(const std::string& host, const std::vector<std::string>& arguments, HostTime time) {
    std::vector<std::string> create = {"create", host};
    create.insert(create.end(), arguments.begin(), arguments.end());
    RunResult made = runProgram(HOSTSIM_PROGRAM_PATH, create, {});
    if (made.exitCode != 0) {
        return made;
    }
    return runProgram(HOSTSIM_PROGRAM_PATH, {"set", host, "time_mode", time == HostTime::Virtual ? "virtual" : "real"},
                      {});
}

std::string XmlFaults(const std::string& path) {
    FILE* pipe = popen(("xmllint --noout '" + path + "' 2>&1; echo \"rc=$?\"").c_str(), "r");
    if (pipe == nullptr) {
        return "xmllint could not be started";
    }
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
        output += buffer;
    }
    pclose(pipe);
    return output == "rc=0\n" ? "" : output;
}

bool HaveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options) {
    RunningProgram running(program, arguments, options);
    return running.finish();
}

std::map<std::string, std::string> InventoryValues(const std::string& inventory, const std::vector<std::string>& names,
                                                   RepeatedLine repeated) {
    std::map<std::string, std::string> values;
    std::istringstream in(inventory);
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(" : ");
        if (colon == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(' ') + 1);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            continue;
        }
        if (repeated == RepeatedLine::Last || values.count(name) == 0) {
            values[name] = line.substr(colon + 3);
        }
    }
    return values;
}

std::string ValuesText(const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& [name, value] : values) {
        text += name + "=" + value + "; ";
    }
    return text;
}

}  // namespace lumora_e2e
