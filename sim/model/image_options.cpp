// The readers of `hostsim image` option values and the writing of the image file.
#include "model/image_options.h"

#include <cctype>
#include <sstream>

#include "host/host.h"
#include "host/host_files.h"

namespace hostsim::image_options {

// Parses with base 0, so the prefix picks the radix: "0x10" gives 16 and "16" gives 16. Every
// refusal ends in the one HostError below, whichever test failed.
uint64_t number(const std::string& option, const std::string& value, uint64_t maximum) {
    size_t used = 0;
    unsigned long long n = 0;
    // std::stoull would accept "-1" and wrap it to a huge value, so signs and a leading space are
    // refused before it runs.
    bool ok = !value.empty() && value[0] != '-' && value[0] != '+' && value[0] != ' ';
    if (ok) {
        try {
            n = std::stoull(value, &used, 0);
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // Comparing the consumed length refuses trailing text: "12abc" parses as 12 with 2 of 5
    // characters used.
    if (!ok || used != value.size() || n > maximum) {
        throw HostError(option + " takes a whole number from 0 to " + std::to_string(maximum) + ", not \"" + value +
                        "\"");
    }
    return n;
}

std::vector<uint32_t> dotted(const std::string& option, const std::string& value, size_t count, uint32_t maximum,
                             const char* form) {
    std::vector<uint32_t> parts;
    std::stringstream s(value);
    std::string part;
    while (std::getline(s, part, '.')) {
        // The order matters: std::stoull runs only on one to ten digits, which fit 64 bits, so it
        // cannot throw here.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 10 ||
            std::stoull(part) > maximum) {
            parts.clear();
            break;
        }
        parts.push_back((uint32_t)std::stoull(part));
    }
    // std::getline yields no empty part after a final dot, so "1.2.3." would pass the count
    // without the second test. An empty value gives no parts and, for a nonzero count, fails
    // before back() is reached.
    if (parts.size() != count || value.back() == '.') {
        throw HostError(option + " takes " + form + ", not \"" + value + "\"");
    }
    return parts;
}

uint32_t comboVersion(const std::string& option, const std::string& value) {
    const auto p = dotted(option, value, 3, 0xFFFF, "MAJOR.MINOR.BUILD");
    if (p[0] > 0xFF || p[2] > 0xFF) {
        throw HostError(option + " takes MAJOR and BUILD up to 255, not \"" + value + "\"");
    }
    // MAJOR fills bits 31:24, MINOR bits 23:8 and BUILD bits 7:0, so 1.2.3 becomes 0x01000203.
    return p[0] << 24 | p[1] << 8 | p[2];
}

uint16_t nvmVersion(const std::string& option, const std::string& value) {
    if (value.rfind("0x", 0) == 0 || value.rfind("0X", 0) == 0) {
        return (uint16_t)number(option, value, 0xFFFF);
    }
    const size_t dot = value.find('.');
    const std::string major = value.substr(0, dot);
    const std::string minor = dot == std::string::npos ? "" : value.substr(dot + 1);
    if (major.size() != 1 || !isdigit((unsigned char)major[0]) || minor.empty() || minor.size() > 2 ||
        minor.find_first_not_of("0123456789") != std::string::npos) {
        throw HostError(option + " takes MAJOR.MINOR (as 4.50) or the word (as 0x4050), not \"" + value + "\"");
    }
    // The minor's decimal digits are read as hexadecimal, which puts each in its own nibble:
    // "4.50" gives 0x4000 | 0x50. A single digit lands in the low nibble, so "4.5" equals "4.05",
    // 0x4005.
    return (uint16_t)((major[0] - '0') << 12 | std::stoul(minor, nullptr, 16));
}

uint16_t versionPast(uint16_t word) {
    uint32_t minor = (word & 0xFFu) + 1;
    // Adding 6 skips the nibble values A to F: 0x29 steps to 0x2A, then 0x30. From 0x99 the sum is
    // 0xA0, which the next test turns into a carry to the high byte.
    if ((minor & 0xF) > 9) {
        minor += 6;
    }
    if (minor > 0x99) {
        return (uint16_t)((word & 0xFF00u) + 0x100u);
    }
    return (uint16_t)((word & 0xFF00u) | minor);
}

void componentVersion(const std::string& option, const std::string& value, uint8_t out[3]) {
    const auto p = dotted(option, value, 3, 0xFF, "MAJOR.MINOR.BUILD up to 255");
    for (int i = 0; i < 3; ++i) {
        out[i] = (uint8_t)p[i];
    }
}

uint32_t srev(const std::string& option, const std::string& value) {
    return (uint32_t)number(option, value, 0xFFFFFFFFull);
}

std::string packageVersion(const std::string& value) {
    if (value.size() > 255) {
        throw HostError("--package-version takes at most 255 characters");
    }
    return value;
}

void writeImage(const std::string& output, const std::vector<uint8_t>& bytes, const std::string& kind,
                std::ostream& out) {
    files::writeBytes(output, bytes);
    // Reached only when the write did not throw, so the message never announces a failed file.
    out << "wrote " << output << " (" << bytes.size() << " bytes, " << kind << ")\n";
}

int writeImageOrFail(const std::string& output, const std::vector<uint8_t>& bytes, const std::string& kind,
                     std::ostream& out, std::ostream& err) {
    try {
        writeImage(output, bytes, kind, out);
    } catch (const HostError& e) {
        // Only HostError becomes exit status 1; other exceptions pass on to the caller.
        err << "hostsim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace hostsim::image_options
