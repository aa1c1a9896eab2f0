// The usage texts of the update tool: the generic one and the one of the first OEM flow.
#include "cmdline/lumora_cmdline.h"

namespace {

constexpr const char* LUMORA_USAGE_GENERIC[] = {
    "\nUsage:",
    "    -? / -h             Displays supported commands with description",
    "    -a <path>           Set the working directory path for all specified input\n"
    "                        and output files",
    "    -AllowMissingCert   Proceed with update even if the platform is missing\n"
    "                        the 'Microsoft Corporation UEFI CA 2023' certificate.",
    "    -b                  Save a backup copy of the current NVM image(s)",
    "    -c <file>           Specifies the configuration database file",
    "    -f                  Skip binary comparison of device and file images if\n"
    "                        image versions are the same",
    "    -FusesRevokeSigROT  Revoke the Signature Root of Trust (SigROT).\n"
    "                        The revocation structure (KAK and ISK) that defines what\n"
    "                        to be revoked is assumed to be included in the current\n"
    "                        NVM of the device.",
    "    -i                  Inventory mode",
    "    -if <interface>     Force the tool to use the specified driver interface.\n"
    "                        Supported interfaces are: 'vendor', 'devlink'",
    "    -l <file>           Log reporting status of tool execution",
    "    -location <SS:BBB>  Processes only the device at the specified PCI location",
    "    -m <MAC addr>       Updates only the device with specified MAC address",
    "    -o <file>           XML file reporting result of inventory/update",
    "    -optinminsrev       Set the minimum security revision enforced on the device",
    "    -p                  Keeps existing option-ROM image",
    "    -r                  Roll back mode. Must be used with -m parameter",
    "    -rd                 Reset user settings to default values",
    "    -RecoveryDevices    Recovery mode",
    "    -s                  Silent mode",
    "    -sv                 Skip images verification",
    "    -u                  Update mode",
    "    -UpdateDevices      Ignores devices in recovery mode during update",
    "    -v                  Print version of ZT SDK and ethernet driver installed\n"
    "                        in the system (base driver for Linux, Solaris, ESXi,\n"
    "                        FreeBSD and ZT driver for Windows)",
    "    -nvmsettings <file> Specifies the name of the NVM settings file",
};

constexpr const char* LUMORA_USAGE_CUSTOM1[] = {
    "\nUsage:",
    "    -? / -h        Displays supported commands with description",
    "    -a <path>      Set the working directory path for all specified input and",
    "                   output files",
    "    -c <file>      Specifies the configuration database file",
    "    -d             Discovery mode",
    "    -f             Skip binary comparison of device and file images if image",
    "                   versions are the same",
    "    -l <file>      Log reporting status of tool execution",
    "    -m <MAC addr>  Updates only the device with specified MAC address.",
    "    -o <file>      XML file reporting result of inventory/update",
    "    -u <file>      Update mode",
    "    -p             Keeps existing option-ROM image",
    "    -rd            Reset user settings to default values.",
    "    -v             Print version of ZT SDK and ethernet driver installed in",
    "                   the system (base driver for Linux, Solaris, ESXi, FreeBSD",
    "                   and ZT driver for Windows)",
};

template <size_t N>
void _LumoraWriteLines(FILE* stream, const char* const (&lines)[N]) {
    if (stream == nullptr) {
        return;
    }
    for (const char* line : lines) {
        fputs(line, stream);
        fputc('\n', stream);
    }
    fflush(stream);
}

}  // namespace

void LumoraWriteUsageGeneric(FILE* stream) { _LumoraWriteLines(stream, LUMORA_USAGE_GENERIC); }

void LumoraWriteUsageCustom1(FILE* stream) { _LumoraWriteLines(stream, LUMORA_USAGE_CUSTOM1); }

void PrintUsageGeneric() { LumoraWriteUsageGeneric(stdout); }

void PrintUsageCustom1() { LumoraWriteUsageCustom1(stdout); }
