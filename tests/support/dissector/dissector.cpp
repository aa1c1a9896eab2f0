#include "dissector.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace dissector {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    if (!text.empty() && text.back() == separator) {
        parts.push_back("");
    }
    return parts;
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Runs a shell command and gives its standard output; the exit status through `status`.
std::string Run(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, n);
    }
    int rc = pclose(pipe);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

void Put32(std::ofstream& out, uint32_t v) { out.write((const char*)&v, 4); }
void Put16(std::ofstream& out, uint16_t v) { out.write((const char*)&v, 2); }

}  // namespace

std::string DissectedFrame::First(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() || it->second.empty() ? std::string() : it->second.front();
}

std::vector<std::string> DissectedFrame::All(const std::string& name) const {
    auto it = fields.find(name);
    return it == fields.end() ? std::vector<std::string>() : it->second;
}

bool Available(std::string* why) {
    int status = 0;
    (void)Run("tshark --version >/dev/null 2>&1", &status);
    if (status != 0) {
        if (why != nullptr) {
            *why = "the dissector `tshark` is not installed (scripts/install_packages.sh installs it)";
        }
        return false;
    }
    return true;
}

bool WritePcap(const std::string& path, const std::vector<std::vector<uint8_t>>& frames) {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        return false;
    }
    Put32(out, 0xA1B2C3D4);  // microsecond time stamps, host order
    Put16(out, 2);
    Put16(out, 4);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 65535);
    Put32(out, 1);  // Ethernet
    uint32_t second = 0;
    for (const std::vector<uint8_t>& frame : frames) {
        Put32(out, second++);
        Put32(out, 0);
        Put32(out, (uint32_t)frame.size());
        Put32(out, (uint32_t)frame.size());
        out.write((const char*)frame.data(), (std::streamsize)frame.size());
    }
    return (bool)out;
}

bool Dissect(const Request& request, std::vector<DissectedFrame>* out, std::string* error) {
    out->clear();
    if (!Available(error)) {
        return false;
    }
    char dir[] = "/tmp/dissector.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        *error = "cannot make a temporary folder";
        return false;
    }
    const std::string pcap = std::string(dir) + "/frames.pcap";
    if (!WritePcap(pcap, request.frames)) {
        *error = "cannot write " + pcap;
        return false;
    }
    std::vector<std::string> fields = {"frame.number", "_ws.malformed", "_ws.expert.severity", "_ws.expert.message"};
    fields.insert(fields.end(), request.fields.begin(), request.fields.end());
    std::string command = "tshark -n -r " + Quote(pcap) +
                          " -o ip.check_checksum:TRUE -o tcp.check_checksum:TRUE -o udp.check_checksum:TRUE"
                          // Frames are judged one by one: no analysis across them.
                          " -o tcp.analyze_sequence_numbers:FALSE -o sctp.tsn_analysis:FALSE"
                          " -o " +
                          Quote("sctp.checksum:CRC 32c") + " -T fields -E separator=/t -E aggregator='|'";
    for (const std::string& rule : request.decodeAs) {
        command += " -d " + Quote(rule);
    }
    for (const std::string& field : fields) {
        command += " -e " + field;
    }
    command += " 2>" + Quote(std::string(dir) + "/stderr");
    int status = 0;
    const std::string output = Run(command, &status);
    std::ifstream errors(std::string(dir) + "/stderr");
    std::stringstream errorText;
    errorText << errors.rdbuf();
    (void)std::system(("rm -rf " + Quote(dir)).c_str());
    if (status != 0) {
        *error = "tshark failed (" + std::to_string(status) + "): " + errorText.str();
        return false;
    }
    for (const std::string& line : Split(output, '\n')) {
        if (line.empty()) {
            continue;
        }
        std::vector<std::string> columns = Split(line, '\t');
        columns.resize(fields.size());
        DissectedFrame frame;
        for (size_t i = 0; i < fields.size(); i++) {
            if (!columns[i].empty()) {
                frame.fields[fields[i]] = Split(columns[i], '|');
            }
        }
        frame.malformed = !frame.First("_ws.malformed").empty();
        std::vector<std::string> severities = frame.All("_ws.expert.severity");
        std::vector<std::string> messages = frame.All("_ws.expert.message");
        for (size_t i = 0; i < severities.size(); i++) {
            // Error severity is 0x00800000.
            if (std::strtoul(severities[i].c_str(), nullptr, 0) >= 0x00800000) {
                frame.errors.push_back(i < messages.size() ? messages[i] : severities[i]);
            }
        }
        out->push_back(frame);
    }
    if (out->size() != request.frames.size()) {
        *error = "tshark decoded " + std::to_string(out->size()) + " frames of " +
                 std::to_string(request.frames.size()) + ": " + errorText.str();
        return false;
    }
    return true;
}

}  // namespace dissector
