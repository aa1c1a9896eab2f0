// hostsim image: the options of the command, handed to the image maker of the function's family.
#include "commands/image_command.h"

#include "host/host.h"
#include "model/device_model.h"
#include "model/function.h"
#include "model/image_options.h"

namespace hostsim {

// Turns the words of hostsim image into one call of the image maker that the function's family
// registers. One table of options drives both the usage text and the parser, so a row added to it
// is shown and accepted at once, though a maker still has to act on it. runImageCommand parses the
// options before it opens the host folder, then finds the function, picks the maker by the
// function's description and returns the maker's status. commandUsage, commandFunction and
// parseCommandOptions get their table, text and host from the caller, and the package command runs
// on them too.
const std::vector<ImageOption>& imageOptionTable() {
    static const std::vector<ImageOption> table = {
        {"-o", "FILE", "the file to write (required)"},
        {"--raw", nullptr, "the flash image alone, without a package"},
        {"--eep", nullptr, "an EEPROM image in the text form (gigabit; 10-gigabit tqa and tqb)"},
        {"--orom", nullptr, "gigabit: an option-ROM FLB file (PXE, UEFI, CIVD of --orom-version, 1.3.0 unless given)"},
        {"--bad-firmware", nullptr, "gigabit --raw: a firmware module that fails its authentication"},
        {"--flb", nullptr, "an option-ROM FLB file (PXE, UEFI, CIVD of --orom-version) instead"},
        {"--pxe-version", "MAJOR.MINOR.BUILD", "the option ROM's PXE image version (FLB file or NVM image)"},
        {"--efi-version", "MAJOR.MINOR.BUILD", "the option ROM's UEFI image version (FLB file or NVM image)"},
        {"--vpd-template", "MAJOR.MINOR.BUILD", "--flb, --orom: a VPD template entry of that version in the FLB"},
        {"--same-as-factory", nullptr,
         "the factory's version in every module no other option names (else each differs from it)"},
        {"--spi", nullptr, "the 4096-byte SPI block in front of the flash image"},
        {"--etrack", "ID", "ETrack id (shadow-RAM words 0x2D/0x2E)"},
        {"--nvm-version", "M.mm", "NVM version (word 0x18; 4.50 = 0x4050)"},
        {"--map-version", "WORD", "NVM map version (word 0x29)"},
        {"--orom-version", "MAJOR.MINOR.BUILD", "Option ROM combo version (its CIVD record)"},
        {"--netlist-version", "MAJOR.MINOR.TYPE.REVISION", "netlist identification block version"},
        {"--srev", "N", "security revision of every module"},
        {"--nvm-srev", "N", "security revision of the NVM module (and its minimum in the PFA)"},
        {"--orom-srev", "N", "security revision of the Option ROM"},
        {"--netlist-srev", "N", "security revision of the netlist"},
        {"--package-version", "TEXT", "the package's version text (default \"NVM M.mm\")"},
        {"--phy-version", "A.B.C.D",
         "the external PHY's firmware version: an NVM image carries that firmware for the PHY "
         "(with --phy-firmware: the 0x2F PHY's firmware file, parts up to 255; on a 40-gigabit "
         "or 10-gigabit function A.B.C.D.E for its flash PHY, A.B.C for its EEPROM PHY)"},
        {"--phy-firmware", nullptr,
         "the firmware image of a PHY of part 0x2F (a block chain), or of a 40-gigabit function's flash or EEPROM "
         "PHY or a 10-gigabit copper board's flash PHY (0x15AD, 0x15C8), instead"},
        {"--phy-helper", nullptr, "the helper image of a PHY of part 0x2F instead"},
        {"--id-eeprom", nullptr, "an identification EEPROM image (4096 bytes) instead"},
        {"--id-eeprom-version", "MAJOR.MINOR.TYPE.REVISION", "the identification EEPROM image's version"},
        {"--struct-version", "WORD", "40-gigabit: NVM structure version (word 0x2B)"},
        {"--fw-version", "MAJOR.MINOR", "40-gigabit: the EMP image's firmware version"},
        {"--api-version", "MAJOR.MINOR", "40-gigabit: the EMP image's admin API version"},
        {"--emp-srev", "N", "40-gigabit: security revision of the EMP image"},
        {"--device-id", "ID", "40-gigabit: the device id the signed headers name"},
        {"--no-rules", nullptr, "40-gigabit: no preservation rules module (module 20)"},
        {"--no-metadata", nullptr, "40-gigabit: no configuration metadata module (module 12)"},
        {"--flat", nullptr, "40-gigabit: the flat layout (MAC type 0x50003)"},
        {"--device-records", "N", "copies of the device ID record (a valid package has 1)"},
    };
    return table;
}

// firstLine must bring its own line end, since the option lines are appended straight after it.
std::string commandUsage(const std::string& firstLine, const std::vector<ImageOption>& table) {
    std::string text = firstLine;
    for (const ImageOption& o : table) {
        // A flag has a null valueName, which is tested first because a std::string cannot be built
        // from a null pointer.
        std::string left = std::string(o.name) + (o.valueName ? std::string(" ") + o.valueName : "");
        // The left part is padded to 46 characters so that the help texts line up: "--etrack ID"
        // has 11 and gets 35 blanks. A left part of 46 or more gets one blank, because the
        // unsigned subtraction would wrap to a huge length.
        text += "           " + left + std::string(left.size() < 46 ? 46 - left.size() : 1, ' ') + o.help + "\n";
    }
    return text;
}

// The blanks that open the first line matter: the error paths cut 6 characters off with substr(6)
// and write "usage:" in their place, which keeps the columns aligned.
std::string imageUsage() {
    return commandUsage("       hostsim image DIR LOCATION [OPTIONS] -o FILE\n", imageOptionTable());
}

// A location that does not parse and one where the host has no function give the same message and
// null.
Function* commandFunction(Host& host, const std::string& location, std::ostream& err) {
    auto parsed = PciLocation::parse(location);
    Function* function = parsed ? host.function(*parsed) : nullptr;
    if (function == nullptr) {
        err << "hostsim: no function at " << location << "\n";
    }
    return function;
}

// Checks only the names and that a value is present; it neither insists on -o nor looks into a
// value. A repeated option is appended again, and after an error `given` still holds the options
// read before it.
int parseCommandOptions(const std::vector<std::string>& args, const std::vector<ImageOption>& table,
                        const std::string& usage, std::vector<ImageArgument>* given, std::ostream& err) {
    for (size_t i = 3; i < args.size(); ++i) {
        const ImageOption* option = nullptr;
        for (const ImageOption& o : table) {
            // Names must match whole, so "--etrack=5" is unknown.
            if (args[i] == o.name || (args[i] == "--output" && std::string(o.name) == "-o")) {
                option = &o;
            }
        }
        if (option == nullptr) {
            err << "hostsim: unexpected argument \"" << args[i] << "\"\n"
                << "usage:" << usage.substr(6);
            return 2;
        }
        // Tested before args[++i] below, which would read past the end when the option is the last
        // word.
        if (option->valueName != nullptr && i + 1 >= args.size()) {
            err << "hostsim: " << args[i] << " needs " << option->valueName << "\n";
            return 2;
        }
        // The table's spelling is stored, so --output reaches the maker as -o. A value is taken as
        // it stands, even if it starts with dashes, and ++i steps over it: with --etrack at index
        // 3 and its ID at 4, the loop goes on at 5.
        given->push_back({option->name, option->valueName != nullptr ? args[++i] : ""});
    }
    return 0;
}

int runImageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 3) {
        err << "usage:" << imageUsage().substr(6);
        return 2;
    }
    std::vector<ImageArgument> given;
    if (const int usage = parseCommandOptions(args, imageOptionTable(), imageUsage(), &given, err); usage != 0) {
        return usage;
    }

    // host stays in scope until the maker has returned, because the function was obtained from it.
    // Nothing here catches an exception from opening the folder, so it goes on to the caller.
    auto host = Host::open(args[1]);
    Function* function = commandFunction(*host, args[2], err);
    if (function == nullptr) {
        return 1;
    }
    const ImageMaker maker = familyImageMaker(function->description());
    if (!maker) {
        err << "hostsim: " << args[2]
            << " is not a 100-gigabit function, nor of a family that makes its own images (40-gigabit, "
               "Tqk/Vqh, gigabit)\n";
        return 1;
    }
    return maker(*function, given, out, err);
}

}  // namespace hostsim
