// The banner and the usage texts of the port tool.
#include <cstdio>
#include <cstring>

#include "cmdline/orva_cmdline.h"
#include "kor_debug.h"
#include "run/orva_run.h"

namespace {

constexpr const char* ORVA_GENERAL_USAGE =
    "Options:\n"
    "    -? [get | set] | -h [get | set] | -help [get | set]\n"
    "      Displays command line help if no argument is specified, otherwise usage help is printed for specified "
    "command line parameter.\n"
    "    -devices [branding | tx_balancing]\n"
    "      Displays supported devices present in the system. If optional parameter is specified displays "
    "alternative view: 'branding' for branding view, 'tx_balancing' for transmit topology scheduler view.\n"
    "    -get [tx_balancing | max_pwr]\n"
    "      Displays device settings for specified feature and device. If no parameter is specified port "
    "configuration is displayed.\n"
    "    -nic <device_index>\n"
    "      Selects device with specified index.\n"
    "    -cage <cage_index>\n"
    "      Selects cage with specified index.\n"
    "    -set ['<option>' | 'tx_balancing [enable | disable]' | 'max_pwr <power>']\n"
    "      Configures device with specified settings for specified feature. If only <option> setting is specified "
    "sets provided port option.\n"
    "    -location <Segment:Bus>\n"
    "      Selects device with specified PCIe Address.";

constexpr const char* ORVA_GET_USAGE =
    "Usage:\n"
    " Get available port options for specified device:\n"
    "  orva -nic <device_index> -get\n"
    "  orva -location <Segment:Bus> -get\n"
    " Get tx_balancing settings for specified device:\n"
    "  orva -nic <device_index> -get tx_balancing\n"
    " Get MAX Cage Power settings for specified device:\n"
    "  orva -nic <device_index> -get max_pwr\n"
    "Where:\n"
    "  device_index - index returned by the tool invoked with -devices switch\n"
    "  Segment:Bus  - PCIe Address in one of following formats: X:X, X:XX, X:XXX, XX:X, XX:XX, XX:XXX";

constexpr const char* ORVA_SET_USAGE =
    "Usage:\n"
    " Set port option for specified device:\n"
    "  orva -nic <device_index> -set <option>\n"
    "  orva -location <Segment:Bus> -set <option>\n"
    " Enable or disable tx_balancing for specified device:\n"
    "  orva -nic <device_index> -set 'tx_balancing [enable | disable]'\n"
    " Set specific MAX Cage Power for specified device and cage:\n"
    "  orva -nic <device_index> -cage <cage_index> -set 'max_pwr <power>'\n"
    "Where:\n"
    "  device_index - index returned by the tool invoked with -devices switch\n"
    "  cage_index   - cage index returned by the tool invoked with '-get max_pwr' switch\n"
    "  option       - one of the options returned by the tool with -get switch\n"
    "  power        - value of max power in the range returned by the tool invoked with '-get max_pwr' switch\n"
    "  Segment:Bus  - PCIe Address in one of following formats: X:X, X:XX, X:XXX, XX:X, XX:XX, XX:XXX";

}  // namespace

void OrvaPrintBanner() {
    printf("Orva port configuration tool\n");
    printf("ORVA version: v%s\n", ORVA_VERSION_TEXT);
    printf("Copyright (C) %s\n", KorGetReleaseYear());
    printf("\n");
}

ORVA_STATUS OrvaPrintUsage() {
    char value[ORVA_VALUE_SIZE] = {};
    const char* helps[] = {"h", "?", "help"};
    for (const char* help : helps) {
        if (IsCmdLineOptionSet(help)) {
            OrvaGetStringCmdLineArgument(help, value);
            break;
        }
    }
    const char* text = nullptr;
    if (value[0] == '\0') {
        text = ORVA_GENERAL_USAGE;
    } else if (strcmp(value, "get") == 0) {
        text = ORVA_GET_USAGE;
    } else if (strcmp(value, "set") == 0) {
        text = ORVA_SET_USAGE;
    } else {
        printf("Incorrect parameter for -help switch.\n");
        return ORVA_BAD_COMMAND_LINE;
    }
    printf("%s\n", text);
    return ORVA_SUCCESS;
}
