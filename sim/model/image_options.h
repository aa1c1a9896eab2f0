// What `hostsim image` hands the image maker of a function's family, and what the makers
// share: the options as given, the readers of their values and the writing of the file.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace hostsim {

class Function;

// One option of `hostsim image` as given: its name as the usage writes it ("-o" also for
// "--output") and its value ("" for a flag).
struct ImageArgument {
    std::string name;
    std::string value;
};

// Makes the image a family's function is asked for from the options in the order given and
// writes it to the file of -o; answers the command's exit status (0, 1 with the reason on
// err, 2 for a request the family does not take). A HostError it lets through is the
// command's failure.
using ImageMaker = std::function<int(Function& function, const std::vector<ImageArgument>& arguments, std::ostream& out,
                                     std::ostream& err)>;

namespace image_options {

// A whole number from 0 to `maximum`: decimal or 0x-prefixed hexadecimal (throws HostError
// naming the option).
uint64_t number(const std::string& option, const std::string& value, uint64_t maximum);
// Dot-separated decimal numbers, exactly `count` of them, each at most `maximum`; `form` is
// what the refusal says the option takes.
std::vector<uint32_t> dotted(const std::string& option, const std::string& value, size_t count, uint32_t maximum,
                             const char* form);
// An option-ROM combo version MAJOR.MINOR.BUILD as the CIVD record holds it.
uint32_t comboVersion(const std::string& option, const std::string& value);
// The NVM version as the shadow RAM holds it: "4.50" is 0x4050 (major in bits 15:12, the
// minor's two digits as the low byte), or the word itself ("0x4050").
uint16_t nvmVersion(const std::string& option, const std::string& value);
// The version word one step past `word`: its low byte (the minor's two digits) one up, a
// digit past 9 carried as a decimal digit would be (0x4029 to 0x4030, 0x4099 to 0x4100), so
// that the word reads as another version whether its minor is printed in decimal or as the
// hexadecimal digits.
uint16_t versionPast(uint16_t word);
// An option-ROM component version: three numbers up to 255.
void componentVersion(const std::string& option, const std::string& value, uint8_t out[3]);
// A security revision (32 bits).
uint32_t srev(const std::string& option, const std::string& value);
// The --package-version text (at most 255 characters).
std::string packageVersion(const std::string& value);

// Writes the image whole under a temporary name and renames it (a full disk leaves no
// cut-short file), then says so on out: "wrote FILE (N bytes, KIND)". Throws HostError when
// it cannot be written.
void writeImage(const std::string& output, const std::vector<uint8_t>& bytes, const std::string& kind,
                std::ostream& out);
// The same, answering 1 with the reason on err when the file cannot be written (else 0).
int writeImageOrFail(const std::string& output, const std::vector<uint8_t>& bytes, const std::string& kind,
                     std::ostream& out, std::ostream& err);

}  // namespace image_options

}  // namespace hostsim
