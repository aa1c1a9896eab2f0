// The device and virtual-function pickers: a full-screen menu over the adapter list (with
// the blink, description-switch and device-id substitution keys) or, without a full-screen
// console, a plain numbered list with a typed answer; and the pieces of the adapter
// selection screen they share.
#include <cstdio>
#include <cstring>

#include "kor_debug.h"
#include "kor_names.h"
#include "kor_mac_type_facts.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_pci.h"
#include "pim_device_screens.h"

namespace {

constexpr uint32_t PIM_DEVICE_VISIBLE_ROWS = 17;
constexpr uint32_t PIM_DEVICE_COUNT_IN_TITLE = 18;  // from this many devices the title counts them
constexpr uint32_t PIM_DEVICE_NAME_SIZE = 51;       // names of at most 50 characters
constexpr uint32_t PIM_DEVICE_ROW_SIZE = 128;
constexpr uint32_t PIM_MENU_NAME_WIDTH = 52;
constexpr uint32_t PIM_PLAIN_NAME_WIDTH = 54;
constexpr uint32_t PIM_PLAIN_UNSUPPORTED_WIDTH = 42;
constexpr uint32_t PIM_EXIT_ITEM_WIDTH = 75;
constexpr uint32_t PIM_PLAIN_ANSWER_LENGTH = 5;
constexpr uint8_t PIM_HEADER_TOP = 2;
constexpr uint8_t PIM_HEADER_LEFT = 1;
constexpr uint32_t PIM_BLINK_TRIES = 10;
constexpr uint32_t PIM_BLINK_INTERVAL_MS = 250;
constexpr uint32_t PIM_BLINK_INIT_FLAGS = 0x60000000;  // the traffic flags of the families that blink with them
constexpr uint8_t PIM_SRIOV_CAPABILITY = 0x10;
// Fields of the SR-IOV capability (16 bits each): control (VF Enable in bit 0), NumVFs, the
// first VF's offset and the stride of the routing ids.
constexpr uint32_t PIM_SRIOV_CONTROL = 0x08;
constexpr uint16_t PIM_SRIOV_VF_ENABLE = 0x1;
constexpr uint32_t PIM_SRIOV_NUM_VFS = 0x10;
constexpr uint32_t PIM_SRIOV_FIRST_OFFSET = 0x14;
constexpr uint32_t PIM_SRIOV_STRIDE = 0x16;
constexpr uint32_t PIM_SRIOV_VF_DEVICE_ID = 0x1A;
constexpr int32_t PIM_ANSWER_FAILED = -3;  // no selection: the list could not be built
constexpr uint32_t PIM_DEBUG_DIAGNOSTIC_FAILURES = 0x800000;

// The answers of a list run.
constexpr int32_t PIM_ANSWER_NONE = -1;

const char* const PIM_PCI_CLASS_NAMES[] = {
    "Legacy Device",     "Mass storage controller", "Network Controller", "Display Adapter",
    "Multimedia Device", "Memory Controller",       "Bridge Device",      "Simple Communication Controller",
    "System Device",
};
constexpr uint32_t PIM_PCI_INPUT_CLASS = 9;

bool _pimSingleAdapterShown = true;
bool _pimImpersonation = false;
bool _pimInterfaceNames = false;
bool _pimRescan = false;
bool _pimQuit = false;

}  // namespace

void PimSetSingleAdapterShown(bool shown) { _pimSingleAdapterShown = shown; }
bool PimIsSingleAdapterShown() { return _pimSingleAdapterShown; }
void PimSetImpersonationEnabled(bool enabled) { _pimImpersonation = enabled; }
bool PimIsImpersonationEnabled() { return _pimImpersonation; }
bool PimGetDescriptionMode() { return _pimInterfaceNames; }
bool PimIsRescanRequested() { return _pimRescan; }

void PimGetPciClassName(uint32_t baseClass, char* text, uint32_t* size) {
    if (text == NULL || size == NULL || *size < PIM_PCI_CLASS_NAME_SIZE) {
        return;
    }
    const char* name = baseClass < sizeof PIM_PCI_CLASS_NAMES / sizeof PIM_PCI_CLASS_NAMES[0]
                           ? PIM_PCI_CLASS_NAMES[baseClass]
                       : baseClass == PIM_PCI_INPUT_CLASS ? "Input Device"
                                                          : "Unknown Device";
    KorPrintStringFormattedSafe(text, PIM_PCI_CLASS_NAME_SIZE, "%s", name);
    *size = (uint32_t)strlen(text);
}

void PimPrintToolVersion(const char* version) { printf("\nTool version: %s\n", version != NULL ? version : ""); }

uint32_t PimCountAdapters(uint32_t scanType) {
    BRUN_ADAPTER_LIST list = NULL;
    if (BrunGenerateAdapterList(scanType, false, &list) != KOR_SUCCESS) {
        BrunFreeAdapterList(&list);
        return 0;
    }
    const uint32_t count = BrunGetAdapterCount(list);
    BrunFreeAdapterList(&list);
    return count;
}

// ---- Frame of the device menu ------------------------------------------------------------------
KOR_STATUS PimDrawAdapterSelectionHeader(const PIM_SELECTION_SCREEN* screen, uint32_t count, const char* title) {
    if (screen == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    const bool shadow = scheme->WindowShadow != 0;
    PIM_BOX box = {};
    box.Top = (uint8_t)(screen->Top - 1);
    box.Left = screen->Left;
    uint32_t bottom = count > 16 ? 23 : count + 6;
    box.Bottom = (uint8_t)(shadow ? bottom : bottom - 1);
    box.Right = (uint8_t)(79 - 2 * screen->Left + (shadow ? 1 : 0));
    box.UseScheme = 1;
    box.Title = title;
    KOR_STATUS status = PimDrawBox(&box);
    if (status != KOR_SUCCESS) {
        return status;
    }
    PimSetForegroundColor(scheme->HotKeyForeground);
    PimSetBackgroundColor(scheme->WindowBackground);
    PimPrintAt(screen->Top, screen->Left + 1u, "%s",
               "Num Description                                      Device-Id Bus Address");
    const uint32_t help = PimGetHelpLineRow();
    PimPrintAt(help - 1, 1, "%s",
               _pimImpersonation ? " Select = Up/Down/[Enter]   Exit = X    Blink Adapter = B   Impersonate = I"
                                 : "    Select = Up/Down   Action = [Enter]    Exit = X    Blink Adapter = B");
    PimPrintAt(help, 1, "%s", "    Switch Description = N");
    PimSetForegroundColor(scheme->WindowForeground);
    PimSetBackgroundColor(scheme->WindowBackground);
    return KOR_SUCCESS;
}

// ---- Key actions ---------------------------------------------------------------------------------
void _PimBlinkAdapterAction(void* list, uint32_t currentId, uint8_t ordinary) {
    (void)ordinary;
    BRUN_ADAPTER_NODE* node = BrunGetNthAdapter((BRUN_ADAPTER_LIST)list, currentId);
    if (node == NULL) {
        return;
    }
    if (!KorIsDeviceSupported(&node->Location)) {
        PimMessageBox("This device is not a supported network adapter");
        return;
    }
    if (node->AdapterHandle != NULL) {
        return;  // an adapter already open belongs to someone else
    }
    const uint32_t flags =
        KorFamilyHasTrait(KorGetDeviceModuleId(&node->Location), KOR_FAMILY_TRAIT_BLINK_WITH_INIT_FLAGS)
            ? PIM_BLINK_INIT_FLAGS
            : 0;
    if (BrunInitializeAdapterNode(node->Location, &node->Device, true, flags, node) != KOR_SUCCESS ||
        node->AdapterHandle == NULL) {
        PimErrorBox("Adapter could not be initialized for blinking");
        return;
    }
    PimShowTextWindow("Blinking Adapter, press [ESC] to stop..", 0, 0, PIM_COLOR_KEEP, PIM_COLOR_KEEP);
    for (uint32_t i = 0; i < PIM_BLINK_TRIES; i++) {
        KorBlinkAdapterLed(node->AdapterHandle, 1, PIM_BLINK_INTERVAL_MS);
        PIM_KEY key = {};
        if (PimPollKey(&key) == KOR_SUCCESS && key.Code == PIM_KEY_ESCAPE && !key.Ordinary) {
            break;
        }
    }
    PimRestoreSavedScreen();
    BrunReleaseAdapter(node);
}

void _PimSubstituteDeviceIdAction(void* list, uint32_t currentId, uint8_t ordinary) {
    (void)ordinary;
    BRUN_ADAPTER_NODE* node = BrunGetNthAdapter((BRUN_ADAPTER_LIST)list, currentId);
    if (node == NULL) {
        return;
    }
    const uint8_t* header = BrunGetDeviceInformation(node);
    const uint16_t vendor = (uint16_t)(header[0] | header[1] << 8);
    const uint16_t device = (uint16_t)(header[2] | header[3] << 8);
    char current[8];
    KorPrintStringFormattedSafe(current, sizeof current, "%04X", device);
    char prompt[PIM_DEVICE_ROW_SIZE * 4];
    KorPrintStringFormattedSafe(prompt, sizeof prompt,
                                "Enter the device ID to use for this function (vendor ID %04X), in hexadecimal",
                                KOR_MAKER_VENDOR_ID);
    const char* answer = PimInputBox(prompt, current, true, PIM_MESSAGE_COLOR_SCHEME);
    if (answer == NULL || answer[0] == '\0') {
        return;
    }
    const uint16_t typed = (uint16_t)PimHexStringToUint64(answer);
    if (typed != device || vendor != KOR_MAKER_VENDOR_ID) {
        KorSetDeviceId(BrunGetDeviceLocation(node), typed, NULL);
        PimMessageBox("The device has been set to device id 0x%04x. Press [ESC] at the device selection screen if "
                      "you wish to refresh the device listing",
                      typed);
    }
    _pimRescan = true;
}

void PimToggleDescriptionMode(void* argument, uint32_t currentId, uint8_t ordinary) {
    (void)argument;
    (void)currentId;
    (void)ordinary;
    _pimInterfaceNames = !_pimInterfaceNames;
    PimMessageBoxEx(_pimInterfaceNames ? "Showing friendly interface name as description.\nRefresh selection "
                                         "window using ESC."
                                       : "Showing branding name as description.\nRefresh selection window using ESC.",
                    PIM_MESSAGE_OK, PIM_MESSAGE_COLOR_SCHEME);
}

// ---- Row texts ----------------------------------------------------------------------------------
// The name of a row: the branding name or the interface name, or the class name of the
// function's base class when no module knows it; true for the class name.
static bool _PimRowName(const KOR_DEVICE_LOCATION& location, uint32_t baseClass, char* name) {
    char text[PIM_DEVICE_ROW_SIZE] = {};
    uint32_t length = sizeof text;
    KOR_STATUS status = _pimInterfaceNames ? KorGetAdapterConnectionName(&location, text, &length)
                                           : KorGetDeviceBrandingString(location, text, &length);
    if (status != KOR_SUCCESS && text[0] == '\0') {
        KorPrintStringFormattedSafe(text, sizeof text, "%s", "Unknown Device");
    }
    if (strstr(text, "Unknown Device") != NULL || !KorIsDeviceSupported(&location)) {
        uint32_t size = PIM_PCI_CLASS_NAME_SIZE;
        char className[PIM_PCI_CLASS_NAME_SIZE] = {};
        PimGetPciClassName(baseClass, className, &size);
        KorPrintStringFormattedSafe(name, PIM_DEVICE_NAME_SIZE, "%s", className);
        return true;
    }
    KorPrintStringFormattedSafe(name, PIM_DEVICE_NAME_SIZE, "%s", text);
    return false;
}

static void _PimPadded(char* text, uint32_t width) {
    uint32_t length = (uint32_t)strlen(text);
    while (length < width) {
        text[length++] = ' ';
    }
    text[length] = '\0';
}

static bool _PimSameLocation(const KOR_DEVICE_LOCATION& a, const KOR_DEVICE_LOCATION& b) {
    return a.Bus == b.Bus && a.DeviceFunction == b.DeviceFunction && a.Segment == b.Segment;
}

static uint16_t _PimHeaderWord(const uint8_t* header, uint32_t offset) {
    return (uint16_t)(header[offset] | header[offset + 1] << 8);
}

// One row of the full-screen menu (`menu`) or of the plain list.
static void _PimDeviceRow(BRUN_ADAPTER_NODE* node, uint32_t index, bool menu, const KOR_DEVICE_LOCATION* inUse,
                          char* row) {
    const KOR_DEVICE_LOCATION& location = node->Location;
    char name[PIM_DEVICE_NAME_SIZE] = {};
    bool unsupported = _PimRowName(location, node->Device.ClassCode, name);
    if (inUse != NULL && _PimSameLocation(location, *inUse)) {
        KorPrintStringFormattedSafe(name, sizeof name, "%s", "*** Currently in-use adapter - do not select! ***");
        unsupported = false;
    }
    char part[PIM_DEVICE_ROW_SIZE];
    if (menu) {
        KorPrintStringFormattedSafe(part, sizeof part, unsupported ? "%-3.3d Unsupported %s" : "%-3.3d %s", (int)index,
                                    name);
        _PimPadded(part, PIM_MENU_NAME_WIDTH);
    } else {
        KorPrintStringFormattedSafe(part, sizeof part, unsupported ? " %-2.2d) Unsupported %s" : " %-2.2d) %s",
                                    (int)index, name);
        _PimPadded(part, unsupported ? PIM_PLAIN_UNSUPPORTED_WIDTH : PIM_PLAIN_NAME_WIDTH);
    }
    // The ids of the node's header, or those the access layer gives the location now (a
    // substituted device id shows in them).
    const uint8_t* header = node->PciConfigSpace;
    uint16_t vendorId = _PimHeaderWord(header, 0), deviceId = _PimHeaderWord(header, 2);
    KOR_DEVICE now = {};
    if (KorGetDeviceInformation(location, &now) == KOR_SUCCESS) {
        vendorId = now.VendorId;
        deviceId = now.DeviceId;
    }
    const uint32_t device = location.DeviceFunction & 0x1F, function = location.DeviceFunction >> 5;
    if (menu) {
        KorPrintStringFormattedSafe(row, PIM_DEVICE_ROW_SIZE, "%s %04X-%04X %04X:%02X:%02X.%01X", part, vendorId,
                                    deviceId, location.Segment, location.Bus, device, function);
    } else {
        KorPrintStringFormattedSafe(row, PIM_DEVICE_ROW_SIZE, "%s %04X-%04X  %3d:%02d.%01d ", part, vendorId, deviceId,
                                    location.Bus, device, function);
    }
}

// ---- The device lists ------------------------------------------------------------------------
static void _PimListTitle(char* title, uint32_t size, const char* plain, const char* counted, uint32_t count) {
    if (count >= PIM_DEVICE_COUNT_IN_TITLE) {
        KorPrintStringFormattedSafe(title, size, counted, (int)count);
    } else {
        KorPrintStringFormattedSafe(title, size, "%s", plain);
    }
}

// Prepares the menu screen of a device or virtual-function list: 17 visible rows, no frame
// of its own (the header draws it), hot keys shown.
static KOR_STATUS _PimPrepareListScreen(PIM_SELECTION_SCREEN* screen) {
    KOR_STATUS status = PimInitializeSelectionScreen(screen);
    if (status != KOR_SUCCESS) {
        return status;
    }
    PimSetSelectionLayout(screen, PIM_DEVICE_VISIBLE_ROWS, 0);
    PimSetSelectionBorder(screen, false, PIM_COLOR_KEEP, PIM_COLOR_KEEP);
    PimSetSelectionHotKeys(screen, true);
    screen->Centered = 0;
    screen->Top = PIM_HEADER_TOP;
    screen->Left = PIM_HEADER_LEFT;
    return KOR_SUCCESS;
}

// Ends a list screen whose rows are added (status their last addition's): the Exit item,
// the frame and the run; the answer, or PIM_ANSWER_FAILED when the screen could not be built.
static int32_t _PimRunListScreen(PIM_SELECTION_SCREEN* screen, KOR_STATUS status, uint32_t count, const char* title,
                                 const char* exitText) {
    if (status == KOR_SUCCESS) {
        char text[PIM_DEVICE_ROW_SIZE];
        KorPrintStringFormattedSafe(text, sizeof text, "%s", exitText);
        _PimPadded(text, PIM_EXIT_ITEM_WIDTH);
        status = PimAddSelectionItem(screen, text, false, 'X', NULL);
    }
    uint8_t answer = 0;
    if (status == KOR_SUCCESS) {
        PimDrawAdapterSelectionHeader(screen, count + 1, title);
        status = PimShowSelectionScreen(screen, &answer);
    }
    const int32_t result = status == KOR_SUCCESS ? screen->Result : PIM_ANSWER_FAILED;
    PimFreeSelectionScreen(screen);
    return result;
}

// The full-screen device menu: the chosen index (the Exit item's is the node count), -1
// on Escape, PIM_ANSWER_FAILED when the screen cannot be built.
static int32_t _PimDeviceMenu(BRUN_ADAPTER_LIST list, const KOR_DEVICE_LOCATION* inUse) {
    if (list == NULL) {
        return 0;
    }
    PimClearScreen();
    static PIM_SELECTION_SCREEN screen;
    if (_PimPrepareListScreen(&screen) != KOR_SUCCESS) {
        return PIM_ANSWER_FAILED;
    }
    const uint32_t count = BrunGetAdapterCount(list);
    char title[PIM_SELECTION_TEXT + 1];
    _PimListTitle(title, sizeof title, "[Select a Device]", "[Select a Device (%d found)]", count);
    PimAddSelectionKeyAction(&screen, _PimBlinkAdapterAction, 'B', list);
    PimAddSelectionKeyAction(&screen, PimToggleDescriptionMode, 'N', list);
    if (_pimImpersonation) {
        PimAddSelectionKeyAction(&screen, _PimSubstituteDeviceIdAction, 'I', list);
    }
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < count && status == KOR_SUCCESS; i++) {
        char row[PIM_DEVICE_ROW_SIZE];
        _PimDeviceRow(BrunGetNthAdapter(list, i), i + 1, true, inUse, row);
        status = PimAddSelectionItem(&screen, row, i == 0, 0, NULL);
    }
    return _PimRunListScreen(&screen, status, count, title, "    Exit");
}

// Reads a line of at most `most` characters at the cursor, echoing it; false when the
// input has ended.
static bool _PimReadAnswer(char* text, uint32_t most) {
    uint32_t length = 0;
    text[0] = '\0';
    for (;;) {
        PIM_KEY key = {};
        if (PimGetKey(&key) != KOR_SUCCESS) {
            return false;
        }
        if (key.Ordinary && (key.Code == '\r' || key.Code == '\n')) {
            PimPrint("\n");
            return true;
        }
        if (key.Ordinary && (key.Code == PIM_KEY_BACKSPACE || key.Code == 0x7F)) {
            if (length > 0) {
                text[--length] = '\0';
                PimPrint("\b \b");
            }
        } else if (key.Ordinary && key.Code >= ' ' && key.Code < 0x7F && length < most) {
            text[length++] = (char)key.Code;
            text[length] = '\0';
            PimPrint("%c", key.Code);
        }
    }
}

// The plain list: the index typed (number - 1), -1 after exit or quit (or when the input
// ends).
static int32_t _PimPlainDeviceList(BRUN_ADAPTER_LIST list, const KOR_DEVICE_LOCATION* inUse) {
    const uint32_t count = BrunGetAdapterCount(list);
    for (uint32_t i = 0; i < count; i++) {
        char row[PIM_DEVICE_ROW_SIZE];
        _PimDeviceRow(BrunGetNthAdapter(list, i), i + 1, false, inUse, row);
        puts(row);
    }
    for (;;) {
        printf("\n%s", KorIsDriverlessMode() ? "Enter Device Number or 'exit' to quit (Driverless Mode): "
                                             : "Enter Device Number or 'exit' to quit: ");
        fflush(stdout);
        char answer[PIM_PLAIN_ANSWER_LENGTH + 1];
        if (!_PimReadAnswer(answer, PIM_PLAIN_ANSWER_LENGTH)) {
            _pimQuit = true;
            return PIM_ANSWER_NONE;
        }
        PimStringToLower(answer);
        if (strcmp(answer, "exit") == 0 || strcmp(answer, "quit") == 0) {
            _pimQuit = true;
            return PIM_ANSWER_NONE;
        }
        if (answer[0] != '\0' && PimIsDecimalString(answer)) {
            const uint32_t number = (uint32_t)PimDecimalTextToValue(answer);
            if (number >= 1 && number <= count) {
                return (int32_t)(number - 1);
            }
        }
    }
}

KOR_STATUS PimSelectDevice(uint32_t scanType, KOR_DEVICE_LOCATION* location) {
    return PimSelectDeviceEx(scanType, NULL, location);
}

KOR_STATUS PimSelectDeviceEx(uint32_t scanType, const KOR_DEVICE_LOCATION* inUse, KOR_DEVICE_LOCATION* location) {
    if (location == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    memset(location, 0, sizeof *location);
    BRUN_ADAPTER_LIST list = NULL;
    if (BrunGenerateAdapterList(scanType, false, &list) != KOR_SUCCESS || list == NULL) {
        BrunFreeAdapterList(&list);
        if (PimIsFullScreen()) {
            PimMessageBox("No devices located");
        } else {
            printf("\nNo device located\n");
        }
        return PIM_STATUS_USER_EXIT;
    }
    if (BrunGetAdapterCount(list) == 1 && !_pimSingleAdapterShown) {
        *location = BrunGetNthAdapter(list, 0)->Location;
        BrunFreeAdapterList(&list);
        return KOR_SUCCESS;
    }
    _pimQuit = false;
    int32_t answer;
    for (;;) {
        _pimRescan = false;
        answer = PimIsFullScreen() ? _PimDeviceMenu(list, inUse) : _PimPlainDeviceList(list, inUse);
        if (_pimRescan) {
            BrunFreeAdapterList(&list);
            if (BrunGenerateAdapterList(scanType, false, &list) != KOR_SUCCESS) {
                BrunFreeAdapterList(&list);
            }
        }
        if (answer != PIM_ANSWER_NONE || _pimQuit) {
            break;
        }
    }
    KOR_STATUS status = PIM_STATUS_USER_EXIT;
    if (answer == PIM_ANSWER_FAILED) {
        // No screen could be built: no device was chosen, which is not the first one.
        KorDebugPrint(PIM_DEBUG_DIAGNOSTIC_FAILURES, "The device list could not be shown: no device selected\n");
        status = PIM_STATUS_ALLOCATION_FAILED;
    } else if (answer >= 0 && (uint32_t)answer < BrunGetAdapterCount(list)) {
        BRUN_ADAPTER_NODE* node = BrunGetNthAdapter(list, (uint32_t)answer);
        if (node == NULL) {
            status = PIM_STATUS_ALLOCATION_FAILED;
        } else {
            *location = node->Location;
            status = KOR_SUCCESS;
        }
    }
    BrunFreeAdapterList(&list);
    return status;
}

// ---- Virtual functions --------------------------------------------------------------------------
// The SR-IOV capability of the adapter's function: NumVFs, the first VF's routing-id offset
// and the stride; false without the capability or with its VFs not enabled.
struct PIM_SRIOV {
    uint16_t VendorId;    // the physical function's, which its virtual functions share
    uint16_t VfDeviceId;  // the virtual functions' device id
    uint32_t Count;
    uint32_t FirstOffset;
    uint32_t Stride;
    KOR_DEVICE_LOCATION Location;
};

static bool _PimReadSriov(KOR_ADAPTER_HANDLE handle, PIM_SRIOV* sriov) {
    memset(sriov, 0, sizeof *sriov);
    if (KorGetAdapterLocation(handle, &sriov->Location) != KOR_SUCCESS) {
        return false;
    }
    static uint32_t dwords[1024];
    memset(dwords, 0, sizeof dwords);
    if (_KorReadPciConfigDwords(sriov->Location, dwords, 1024) != KOR_SUCCESS &&
        _KorReadPciExConfigBlock(sriov->Location, 0, sizeof dwords, dwords) != KOR_SUCCESS) {
        return false;
    }
    const uint8_t* config = (const uint8_t*)dwords;
    uint32_t offset = 0;
    if (_KorFindExtendedCapability(config, PIM_SRIOV_CAPABILITY, &offset) != KOR_SUCCESS ||
        offset + PIM_SRIOV_STRIDE + 1 >= sizeof dwords) {
        return false;
    }
    if ((_PimHeaderWord(config, offset + PIM_SRIOV_CONTROL) & PIM_SRIOV_VF_ENABLE) == 0) {
        return false;
    }
    sriov->Count = _PimHeaderWord(config, offset + PIM_SRIOV_NUM_VFS);
    sriov->FirstOffset = _PimHeaderWord(config, offset + PIM_SRIOV_FIRST_OFFSET);
    sriov->Stride = _PimHeaderWord(config, offset + PIM_SRIOV_STRIDE);
    sriov->VendorId = _PimHeaderWord(config, 0);
    sriov->VfDeviceId = _PimHeaderWord(config, offset + PIM_SRIOV_VF_DEVICE_ID);
    return sriov->Count != 0;
}

uint32_t PimGetVirtualFunctionCount(KOR_ADAPTER_HANDLE handle) {
    PIM_SRIOV sriov;
    return _PimReadSriov(handle, &sriov) ? sriov.Count : 0;
}

// The virtual functions' locations: as the access layer's scan reports them, or, where the
// adapter's module has no scan, at the routing ids the SR-IOV capability gives.
static uint32_t _PimVirtualFunctionLocations(KOR_ADAPTER_HANDLE handle, const PIM_SRIOV& sriov,
                                             KOR_DEVICE_LOCATION* locations) {
    uint32_t count = sriov.Count;
    if (KorScanVirtualDevices(handle, locations, &count) == KOR_SUCCESS && count != 0) {
        return count < sriov.Count ? count : sriov.Count;
    }
    // Routing ids number the function as bus, device (5 bits), function (3 bits); the
    // location keeps the device in the low 5 bits of its byte and the function above them.
    const uint8_t df = sriov.Location.DeviceFunction;
    const uint32_t pf = (uint32_t)sriov.Location.Bus << 8 | (uint32_t)(df & 0x1F) << 3 | (uint32_t)(df >> 5);
    uint32_t found = 0;
    for (uint32_t i = 0; i < sriov.Count; i++) {
        const uint32_t rid = pf + sriov.FirstOffset + i * sriov.Stride;
        if (rid > 0xFFFF) {
            break;
        }
        KOR_DEVICE_LOCATION& l = locations[found];
        memset(&l, 0, sizeof l);
        l.Segment = sriov.Location.Segment;
        l.Bus = (uint8_t)(rid >> 8);
        l.DeviceFunction = (uint8_t)(((rid >> 3) & 0x1F) | (rid & 0x7) << 5);
        found++;
    }
    return found;
}

static int32_t _PimVirtualFunctionMenu(const PIM_SRIOV& sriov, const KOR_DEVICE_LOCATION* locations, uint32_t count) {
    PimClearScreen();
    static PIM_SELECTION_SCREEN screen;
    if (_PimPrepareListScreen(&screen) != KOR_SUCCESS) {
        return PIM_ANSWER_FAILED;
    }
    char title[PIM_SELECTION_TEXT + 1];
    _PimListTitle(title, sizeof title, "[Select a Virtual Function]", "[Select a Virtual Function (%d found)]", count);
    PimAddSelectionKeyAction(&screen, PimToggleDescriptionMode, 'N', NULL);
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t i = 0; i < count && status == KOR_SUCCESS; i++) {
        // A virtual function the host does not list by itself has the ids its physical
        // function's SR-IOV capability gives.
        char name[PIM_DEVICE_ROW_SIZE] = {};
        uint32_t length = sizeof name;
        KOR_DEVICE device = {};
        if (KorGetDeviceInformation(locations[i], &device) == KOR_SUCCESS) {
            KorGetDeviceBrandingString(locations[i], name, &length);
        } else {
            device.VendorId = sriov.VendorId;
            device.DeviceId = sriov.VfDeviceId;
            KOR_VENDOR_INFORMATION ids = {};
            ids.VendorId = device.VendorId;
            ids.DeviceId = device.DeviceId;
            KorGetDeviceBrandingStringFromIds(&ids, name, &length);
        }
        name[PIM_DEVICE_NAME_SIZE - 1] = '\0';
        char part[PIM_DEVICE_ROW_SIZE], row[PIM_DEVICE_ROW_SIZE];
        KorPrintStringFormattedSafe(part, sizeof part, " %-2.2d) %s", (int)(i + 1), name);
        _PimPadded(part, PIM_PLAIN_NAME_WIDTH);
        KorPrintStringFormattedSafe(row, sizeof row, "%s %04X-%04X  %3d:%02d.%01d ", part, device.VendorId,
                                    device.DeviceId, locations[i].Bus, locations[i].DeviceFunction & 0x1F,
                                    locations[i].DeviceFunction >> 5);
        status = PimAddSelectionItem(&screen, row, i == 0, 0, NULL);
    }
    return _PimRunListScreen(&screen, status, count, title, "     Exit");
}

KOR_STATUS PimSelectVirtualFunction(KOR_ADAPTER_HANDLE handle, KOR_DEVICE_LOCATION* location) {
    if (location == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    PIM_SRIOV sriov;
    if (!_PimReadSriov(handle, &sriov)) {
        return KOR_INVALID_PARAMETER;
    }
    auto* locations = (KOR_DEVICE_LOCATION*)KOR_ALLOCATE(sriov.Count * sizeof(KOR_DEVICE_LOCATION));
    if (locations == NULL) {
        return KOR_INVALID_PARAMETER;
    }
    memset(locations, 0, sriov.Count * sizeof(KOR_DEVICE_LOCATION));
    const uint32_t count = _PimVirtualFunctionLocations(handle, sriov, locations);
    if (count == 0) {
        KOR_FREE(locations);
        return KOR_INVALID_PARAMETER;
    }
    int32_t answer;
    do {
        answer = _PimVirtualFunctionMenu(sriov, locations, count);
    } while (answer == PIM_ANSWER_NONE);
    KOR_STATUS status = PIM_STATUS_USER_EXIT;
    if (answer == PIM_ANSWER_FAILED) {
        status = PIM_STATUS_ALLOCATION_FAILED;
    } else if (answer >= 0 && (uint32_t)answer < count) {
        *location = locations[answer];
        status = KOR_SUCCESS;
    }
    KOR_FREE(locations);
    return status;
}
