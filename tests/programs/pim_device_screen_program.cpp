// Opens one of the console library's screens over adapters on the terminal it runs on, on
// the simulated host that HOSTSIM_DIR names, and prints "RESULT <answer>" after the console
// is closed: the screen's status and what the device holds afterwards, read back through
// the access layer. Run by the device screen tests on a pseudo-terminal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "brun.h"
#include "kor_adapter.h"
#include "kor_adapter_modules.h"
#include "kor_generic_services.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_host.h"
#include "kor_pci.h"
#include "pim_device_screens.h"

namespace {

constexpr uint32_t kQuietOsFlags = 0x01000001;       // quiet, driverless
constexpr uint32_t kToolDriverOsFlags = 0x01000100;  // quiet, through the tool driver when there is one

std::string arg(int argc, char** argv, int index, const char* fallback = "") {
    return index < argc ? argv[index] : fallback;
}

unsigned number(int argc, char** argv, int index, unsigned fallback = 0) {
    return index < argc ? (unsigned)strtoul(argv[index], nullptr, 0) : fallback;
}

std::string hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%X", value);
    return text;
}

std::string location(const KOR_DEVICE_LOCATION& l) {
    char text[32];
    snprintf(text, sizeof text, "%04x:%02x:%02x.%x", l.Segment, l.Bus, l.DeviceFunction & 0x1F, l.DeviceFunction >> 5);
    return text;
}

// With PIM_TEST_HOT_KEY set, the screens get an extra key: F8 ("[F8]" "Mark") that counts
// its presses and ends the screen.
int _hotKeyPresses = 0;
void countHotKey(const PIM_EXTRA_KEY*, uint32_t, uint16_t) { _hotKeyPresses++; }

const PIM_EXTRA_KEY* hotKey() {
    static PIM_EXTRA_KEY key = {};
    if (getenv("PIM_TEST_HOT_KEY") == nullptr) {
        return nullptr;
    }
    key.Event = PIM_EVENT_F1 + 7;
    key.Action = countHotKey;
    key.Key = PIM_KEY_F8;
    key.ActionCode = 0xF800;
    snprintf(key.Label, sizeof key.Label, "[F8]");
    snprintf(key.SecondLabel, sizeof key.SecondLabel, "Mark");
    key.Exit = 1;
    return &key;
}

// The adapter list of every function and the node on `bus`, opened.
BRUN_ADAPTER_LIST _list = nullptr;

BRUN_ADAPTER_NODE* openBus(unsigned bus) {
    if (BrunGenerateAdapterList(BRUN_SCAN_SUPPORTED_ADAPTERS, false, &_list) != KOR_SUCCESS) {
        return nullptr;
    }
    for (uint32_t i = 0; i < BrunGetAdapterCount(_list); i++) {
        BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(_list, i);
        if (node->Location.Bus == bus && (node->Location.DeviceFunction == 0)) {
            const uint32_t module = KorGetDeviceModuleId(&node->Location);
            const uint32_t flags = module == 5 || module == 7 ? 0x60000000 : 0x20000000;
            return BrunInitializeAdapter(flags, node) == KOR_SUCCESS ? node : nullptr;
        }
    }
    return nullptr;
}

// select SCAN [plain] [always]: the device picker.
std::string selectDevice(int argc, char** argv) {
    PimSetSingleAdapterShown(arg(argc, argv, 3) == "always" || arg(argc, argv, 4) == "always");
    PimSetImpersonationEnabled(arg(argc, argv, 3) == "impersonate");
    KOR_DEVICE_LOCATION inUse = {}, chosen = {};
    const bool withInUse = arg(argc, argv, 3) == "inuse";
    if (withInUse) {
        inUse.Bus = (uint8_t)number(argc, argv, 4);
    }
    KOR_STATUS status = PimSelectDeviceEx(number(argc, argv, 2), withInUse ? &inUse : nullptr, &chosen);
    return hex(status) + " " + location(chosen) + " count=" + std::to_string(PimCountAdapters(number(argc, argv, 2)));
}

// vf BUS: the virtual-function picker of the physical function on BUS.
std::string selectVirtualFunction(int argc, char** argv) {
    BRUN_ADAPTER_NODE* node = openBus(number(argc, argv, 2));
    if (node == nullptr) {
        return "no adapter";
    }
    KOR_DEVICE_LOCATION chosen = {};
    KOR_STATUS status = PimSelectVirtualFunction(node->AdapterHandle, &chosen);
    return hex(status) + " " + location(chosen) +
           " vfs=" + std::to_string(PimGetVirtualFunctionCount(node->AdapterHandle));
}

// regs BUS SPACE [view] OFFSET:FIRST:BITS:NAME ...: a register list; the result gives the
// status and every listed register's whole value read back afterwards.
std::string registers(int argc, char** argv) {
    BRUN_ADAPTER_NODE* node = openBus(number(argc, argv, 2));
    if (node == nullptr) {
        return "no adapter";
    }
    KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t space = number(argc, argv, 3);
    int next = 4;
    const bool view = arg(argc, argv, next) == "view";
    next += view ? 1 : 0;
    std::vector<PIM_REGISTER_DESCRIPTOR> list;
    std::vector<uint32_t> offsets;
    for (int i = next; i < argc; i++) {
        PIM_REGISTER_DESCRIPTOR d = {};
        char name[PIM_REGISTER_NAME_SIZE] = {};
        unsigned first = 0, bits = 0, entrySpace = space, page = 0;
        sscanf(argv[i], "%i:%u:%u:%u:%u:%79[^\n]", (int*)&d.Offset, &first, &bits, &entrySpace, &page, name);
        d.FirstBit = (uint8_t)first;
        d.BitCount = (uint8_t)bits;
        d.Space = entrySpace;
        d.Page = page;
        snprintf(d.Name, sizeof d.Name, "%s", name);
        list.push_back(d);
        offsets.push_back(d.Offset);
    }
    KOR_STATUS status;
    if (space == PIM_SPACE_PHY) {
        status = view ? PimViewPhyRegisters(handle, offsets.data(), (uint32_t)offsets.size(), "PHY")
                      : PimShowPhyRegisters(handle, offsets.data(), (uint32_t)offsets.size(), "PHY");
    } else if (space == PIM_SPACE_MIXED) {
        status = PimShowRegisterList(handle, list.data(), (uint32_t)list.size(), hotKey(), "Mixed list");
    } else if (space == PIM_SPACE_MAC && view) {
        status = PimViewMacRegisters(handle, list.data(), (uint32_t)list.size(), "MAC view");
    } else {
        status = PimRunRegisterScreen(handle, list.data(), (uint32_t)list.size(), "Registers", space, nullptr, false);
    }
    std::string out = hex(status);
    for (const PIM_REGISTER_DESCRIPTOR& d : list) {
        uint32_t value = 0;
        const uint32_t readSpace = space == PIM_SPACE_MIXED ? d.Space : space;
        const uint32_t page = space == PIM_SPACE_MIXED ? d.Page : (space == PIM_SPACE_PHY ? PimPhyPage : 0);
        KOR_STATUS read = PimReadRegister(handle, readSpace, page, d.Offset, &value);
        out += " " + (read == KOR_SUCCESS ? hex(value) : "fail:" + hex(read));
    }
    if (hotKey() != nullptr) {
        out += " hot=" + std::to_string(_hotKeyPresses);
    }
    return out + " page=" + hex(PimPhyPage) + " base=" + hex(PimRegisterBase);
}

// pci BUS [express] [view] DWORD...: the configuration display; the listed dwords read back.
std::string pciDisplay(int argc, char** argv) {
    BRUN_ADAPTER_NODE* node = openBus(number(argc, argv, 2));
    if (node == nullptr) {
        return "no adapter";
    }
    int next = 3;
    const bool express = arg(argc, argv, next) == "express";
    next += express ? 1 : 0;
    const bool view = arg(argc, argv, next) == "view";
    next += view ? 1 : 0;
    KOR_STATUS status =
        express ? PimShowPciExpressConfigSpace(&node->Location, view) : PimShowPciConfigSpace(&node->Location, view);
    std::string out = hex(status);
    for (int i = next; i < argc; i++) {
        uint32_t value = 0;
        _KorReadPciConfigDwordChecked(node->Location, (uint32_t)strtoul(argv[i], nullptr, 0), &value);
        out += " " + hex(value);
    }
    return out;
}

// memory COUNT BITS FLAGS [view] [rows]: a buffer whose element i holds i * 0x11 (bytes) or
// i * 0x01010101...; the result gives the status, the changed flag and the first elements.
std::string memory(int argc, char** argv) {
    const uint32_t count = number(argc, argv, 2), bits = number(argc, argv, 3), flags = number(argc, argv, 4);
    const bool view = arg(argc, argv, 5) == "view";
    std::vector<uint8_t> buffer((size_t)count * (bits / 8 ? bits / 8 : 1));
    for (size_t i = 0; i < buffer.size(); i++) {
        buffer[i] = (uint8_t)(i * 7 + 1);
    }
    uint8_t changed = 9;
    KOR_STATUS status = PimShowMemoryBuffer(buffer.data(), count, 0, 0, hotKey(), number(argc, argv, 6), view, "Buffer",
                                            bits, flags, &changed);
    std::string out = hex(status) + " changed=" + std::to_string(changed);
    if (hotKey() != nullptr) {
        out += " hot=" + std::to_string(_hotKeyPresses);
    }
    for (size_t i = 0; i < buffer.size() && i < 8; i++) {
        out += " " + hex(buffer[i]);
    }
    return out;
}

// dma BUS: a block of the simulated kernel's DMA memory for the function on BUS, filled
// with a pattern, in the byte display; the block's first bytes afterwards.
std::string dmaBlock(int argc, char** argv) {
    BRUN_ADAPTER_NODE* node = openBus(number(argc, argv, 2));
    if (node == nullptr) {
        return "no adapter";
    }
    uint64_t physical = 0;
    auto* block = (uint8_t*)_KorAllocateDeviceDmaMemory(node->AdapterHandle, 4096, 4096, &physical, __FILE__, __LINE__);
    if (block == nullptr) {
        return "no dma";
    }
    for (uint32_t i = 0; i < 64; i++) {
        block[i] = (uint8_t)(0xA0 + i);
    }
    uint8_t changed = 0;
    KOR_STATUS status = PimShowMemoryBytes(block, 64, 0, 0, false, "DMA block", nullptr, &changed);
    std::string out = hex(status) + " changed=" + std::to_string(changed);
    for (uint32_t i = 0; i < 4; i++) {
        out += " " + hex(block[i]);
    }
    _KorFreeDeviceDmaMemory(node->AdapterHandle, block, __FILE__, __LINE__);
    return out;
}

// single BUS KIND: a single-register screen (phy, sideband, mphy, analog, i2c); the result
// gives the status and the selectors afterwards.
std::string singleRegister(int argc, char** argv) {
    BRUN_ADAPTER_NODE* node = openBus(number(argc, argv, 2));
    if (node == nullptr) {
        return "no adapter";
    }
    KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const std::string kind = arg(argc, argv, 3);
    KOR_STATUS status = kind == "phy"        ? PimShowPhyRegister(handle)
                        : kind == "sideband" ? PimShowSbQrhbRegister(handle)
                        : kind == "mphy"     ? PimShowMphyRegister(handle)
                        : kind == "analog"   ? PimShowAnalogRegister(handle)
                        : kind == "i2c"      ? PimShowI2CCombinedRegister(handle)
                                             : PimShowMphyConfigMenu(handle);
    std::string out = hex(status) + " page=" + hex(PimPhyPage) + " port=" + hex(PimSidebandPort);
    for (int i = 4; i < argc; i++) {
        uint32_t value = 0;
        PimReadRegister(handle, PIM_SPACE_PHY, PimPhyPage, (uint32_t)strtoul(argv[i], nullptr, 0), &value);
        out += " " + hex(value);
    }
    return out;
}

struct SCENARIO {
    const char* Name;
    std::string (*Run)(int argc, char** argv);
    bool FullScreen;
    uint32_t OsFlags = kQuietOsFlags;
};

const SCENARIO SCENARIOS[] = {
    {"select", selectDevice, true},
    {"plain", selectDevice, false},
    {"vf", selectVirtualFunction, true},
    {"regs", registers, true},
    {"pci", pciDisplay, true, kToolDriverOsFlags},
    {"memory", memory, true},
    {"dma", dmaBlock, true, kToolDriverOsFlags},
    {"single", singleRegister, true},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s scenario [arguments]\n", argv[0]);
        return 2;
    }
    for (const SCENARIO& scenario : SCENARIOS) {
        if (strcmp(scenario.Name, argv[1]) != 0) {
            continue;
        }
        // What the OS layer's start or a host command says on the standard error is not the
        // screen's: it goes to a file beside the host.
        const char* host = getenv("HOSTSIM_DIR");
        // Files the screens write (dumps, saves) are named relative to the host folder.
        if (host == nullptr || chdir(host) != 0) {
            printf("\nRESULT no host\n");
            return 3;
        }
        if (freopen("stderr.txt", "w", stderr) == nullptr || KorInitializeOsEx(scenario.OsFlags) != KOR_SUCCESS) {
            printf("\nRESULT no os\n");
            return 3;
        }
        KorRegisterAdapterModules();
        KOR_STATUS console =
            scenario.FullScreen ? PimInitializeFullScreenConsole(false) : PimInitializeConsole(false, false);
        if (console != KOR_SUCCESS) {
            printf("\nRESULT no console\n");
            return 3;
        }
        std::string result = scenario.Run(argc, argv);
        PimExitConsole(false);
        BrunFreeAdapterList(&_list);
        printf("\nRESULT %s\n", result.c_str());
        fflush(stdout);
        KorExitOs();
        return 0;
    }
    fprintf(stderr, "unknown scenario %s\n", argv[1]);
    return 2;
}
