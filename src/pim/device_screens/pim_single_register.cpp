// The single-register screens: one register of one adapter picked by its selectors (page,
// port, offset, I2C address), shown and edited in a small window; and the mPHY
// configuration menu.
#include <cstring>

#include "kor_mac_type_facts.h"
#include "kor_operations.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_phy_i2c_eeprom.h"
#include "pim_device_screens.h"

namespace {

constexpr uint32_t PIM_SINGLE_FIELDS = 3;

enum PIM_SELECTOR : uint32_t {
    PIM_SELECTOR_NONE,
    PIM_SELECTOR_PAGE,
    PIM_SELECTOR_PORT,
    PIM_SELECTOR_OFFSET,
    PIM_SELECTOR_VALUE,
    PIM_SELECTOR_I2C,
};

struct PIM_SINGLE_FIELD {
    PIM_SELECTOR Role;
    uint8_t Width;
    uint8_t Row;
    const char* Label;
};

struct PIM_SINGLE_SCREEN {
    const char* Title;
    uint8_t Top, Left, Bottom, Right;
    uint8_t Column;
    uint8_t ExitRow;
    uint32_t Space;
    PIM_SINGLE_FIELD Fields[PIM_SINGLE_FIELDS];
};

enum PIM_SINGLE_KIND : uint32_t {
    PIM_SINGLE_PHY,
    PIM_SINGLE_SIDEBAND,
    PIM_SINGLE_MPHY,
    PIM_SINGLE_ANALOG,
    PIM_SINGLE_I2C,
};

// clang-format off
const PIM_SINGLE_SCREEN PIM_SINGLE_SCREENS[] = {
    {"[PHY Register]", 7, 28, 16, 51, 46, 15, PIM_SPACE_PHY,
     {{PIM_SELECTOR_PAGE, 4, 9, "      PHY Page"}, {PIM_SELECTOR_OFFSET, 4, 11, "        Offset"},
      {PIM_SELECTOR_VALUE, 4, 13, "Register Value"}}},
    {"[QRHB SB Register]", 0, 0, 9, 27, 18, 8, PIM_SPACE_QRHB_SB,
     {{PIM_SELECTOR_PORT, 8, 2, "  QRHB Address"}, {PIM_SELECTOR_OFFSET, 8, 4, "        Offset"},
      {PIM_SELECTOR_VALUE, 8, 6, "Register Value"}}},
    {"[mPHY Register]", 2, 0, 9, 28, 18, 8, PIM_SPACE_MPHY,
     {{PIM_SELECTOR_OFFSET, 4, 4, "        Offset"}, {PIM_SELECTOR_VALUE, 8, 6, "Register Value"},
      {PIM_SELECTOR_NONE, 0, 0, NULL}}},
    {"[Analog Register]", 0, 0, 9, 23, 18, 8, PIM_SPACE_ANALOG,
     {{PIM_SELECTOR_PAGE, 2, 2, "          Page"}, {PIM_SELECTOR_OFFSET, 2, 4, "        Offset"},
      {PIM_SELECTOR_VALUE, 2, 6, "Register Value"}}},
    {"[I2C Combined Register]", 0, 0, 9, 27, 18, 8, PIM_SPACE_I2C_COMBINED,
     {{PIM_SELECTOR_OFFSET, 4, 2, "        Offset"}, {PIM_SELECTOR_VALUE, 4, 4, "Register Value"},
      {PIM_SELECTOR_I2C, 2, 6, "   I2C Address"}}},
};
// clang-format on

// What a running screen shows and edits.
struct PIM_SINGLE_STATE {
    const PIM_SINGLE_SCREEN* Screen;
    KOR_ADAPTER_HANDLE Handle;
    uint32_t Page;  // the page, or the sideband port
    uint32_t Offset;
    uint32_t Value;
    uint32_t I2CAddress;
    PIM_OBJECT* Fields;
    uint32_t FieldCount;
};

PIM_SINGLE_STATE* _pimSingle = NULL;

}  // namespace

static uint32_t _PimSelectorPage(const PIM_SINGLE_STATE* state) {
    switch (state->Screen->Space) {
    case PIM_SPACE_PHY: return PimPhyPage;
    case PIM_SPACE_QRHB_SB: return PimSidebandPort;
    case PIM_SPACE_ANALOG: return state->Page & 0xFF;
    case PIM_SPACE_I2C_COMBINED: return PimI2CAddress;
    default: return 0;
    }
}

static bool _PimWriteSingleValue(PIM_OBJECT* field) {
    PIM_SINGLE_STATE* state = _pimSingle;
    if (state == NULL) {
        PimMessageBox("Wrong Control.");
        return false;
    }
    return PimWriteRegisterField(field, state->Handle, state->Screen->Space, _PimSelectorPage(state), state->Offset, 0,
                                 0);
}

static void _PimEditSingleValue(PIM_OBJECT* field) {
    PimEditValueField(field);
    _PimWriteSingleValue(field);
}

static void _PimLeaveSingleValue(PIM_OBJECT* field) { PimLeaveValueField(field, _PimWriteSingleValue); }

// A selector field: Enter edits it and stores it into its work value.
static void _PimEditSelector(PIM_OBJECT* field) {
    if (PimEditValueField(field)) {
        *(uint32_t*)field->UserData = (uint32_t)PimHexToUint64(field->Text, field->Width);
    }
    field->Focused = 0;
    PimDrawObject(field);
}

static void _PimFormatField(PIM_OBJECT* field, uint32_t value) {
    switch (field->Width) {
    case 2: KorPrintStringFormattedSafe(field->Text, sizeof field->Text, "%2.2X", value & 0xFF); break;
    case 4: KorPrintStringFormattedSafe(field->Text, sizeof field->Text, "%4.4X", value & 0xFFFF); break;
    default: KorPrintStringFormattedSafe(field->Text, sizeof field->Text, "%8.8X", value); break;
    }
    field->Changed = 0;
}

static void _PimReadSingle(PIM_SINGLE_STATE* state) {
    uint32_t value = 0;
    if (PimReadRegister(state->Handle, state->Screen->Space, _PimSelectorPage(state), state->Offset, &value) ==
        KOR_SUCCESS) {
        state->Value = value;
    }
}

static KOR_STATUS _PimRunSingleScreen(const PIM_SINGLE_SCREEN* screen, KOR_ADAPTER_HANDLE handle) {
    PIM_SINGLE_STATE state = {};
    state.Screen = screen;
    state.Handle = handle;
    for (const PIM_SINGLE_FIELD& f : screen->Fields) {
        state.FieldCount += f.Role != PIM_SELECTOR_NONE ? 1 : 0;
    }
    state.Fields = (PIM_OBJECT*)KOR_ALLOCATE(state.FieldCount * sizeof(PIM_OBJECT));
    if (state.Fields == NULL) {
        PimMessageBox("Memory Allocation Failed!");
        return PIM_STATUS_ALLOCATION_FAILED;
    }
    PimClearScreen();
    switch (screen->Space) {
    case PIM_SPACE_PHY:
        PimPhyPage = KorFamilyHasTrait(KorGetModuleId(handle), KOR_FAMILY_TRAIT_PHY_SCREEN_PAGE_ONE) ? 1 : 0;
        break;
    case PIM_SPACE_QRHB_SB: PimSidebandPort = 0; break;
    case PIM_SPACE_I2C_COMBINED: {
        KOR_PHY_EEPROM_INFO info = {};
        KorGetPhyEepromInfo(handle, &info);
        PimI2CAddress = (uint8_t)_KorEepromPhyGetPhyAddress(handle);
        break;
    }
    default: break;
    }
    state.Page = screen->Space == PIM_SPACE_ANALOG ? 0 : _PimSelectorPage(&state);
    state.I2CAddress = PimI2CAddress;
    PIM_SINGLE_STATE* outer = _pimSingle;
    _pimSingle = &state;
    for (uint32_t i = 0; i < state.FieldCount; i++) {
        const PIM_SINGLE_FIELD& spec = screen->Fields[i];
        PIM_OBJECT* field = &state.Fields[i];
        PimInitializeObject(field, PIM_OBJECT_BUTTON, true);
        field->Row = spec.Row;
        field->Column = screen->Column;
        field->Width = spec.Width;
        field->Cancel = PimActionExit;
        if (spec.Role == PIM_SELECTOR_VALUE) {
            field->Activate = _PimEditSingleValue;
            field->Leave = _PimLeaveSingleValue;
        } else {
            field->Activate = _PimEditSelector;
            field->UserData = spec.Role == PIM_SELECTOR_OFFSET ? &state.Offset
                              : spec.Role == PIM_SELECTOR_I2C  ? &state.I2CAddress
                                                               : &state.Page;
        }
    }
    for (uint32_t i = 0; i < state.FieldCount; i++) {
        state.Fields[i].Down = &state.Fields[(i + 1) % state.FieldCount];
        state.Fields[i].Up = &state.Fields[(i + state.FieldCount - 1) % state.FieldCount];
    }
    _PimReadSingle(&state);
    PIM_BOX box = {};
    box.Top = screen->Top;
    box.Left = screen->Left;
    box.Bottom = screen->Bottom;
    box.Right = screen->Right;
    box.UseScheme = 1;
    box.Title = screen->Title;
    PimDrawBox(&box);
    const PIM_COLOR_SCHEME* scheme = PimGetCurrentColorScheme();
    PimSetForegroundColor(scheme->WindowForeground);
    PimSetBackgroundColor(scheme->WindowBackground);
    for (uint32_t i = 0; i < state.FieldCount; i++) {
        PimPrintAt(screen->Fields[i].Row, screen->Left + 3u, "%s", screen->Fields[i].Label);
    }
    PimPrintAt(screen->ExitRow, screen->Left + 3u, "[ESC] to Exit");
    for (;;) {
        for (uint32_t i = 0; i < state.FieldCount; i++) {
            const PIM_SELECTOR role = screen->Fields[i].Role;
            const uint32_t value = role == PIM_SELECTOR_VALUE    ? state.Value
                                   : role == PIM_SELECTOR_OFFSET ? state.Offset
                                   : role == PIM_SELECTOR_I2C    ? state.I2CAddress
                                                                 : _PimSelectorPage(&state);
            _PimFormatField(&state.Fields[i], value);
            state.Fields[i].Focused = 0;
            PimDrawObject(&state.Fields[i]);
        }
        PimActionCode = PIM_ACTION_NONE;
        const uint32_t event = PimRunObjects(&state.Fields[0]);
        // Selectors take what was typed (the sideband port its low 16 bits, the analog page
        // and offset their low 8 bits).
        switch (screen->Space) {
        case PIM_SPACE_PHY:
            if (state.Fields[0].Changed) {
                PimPhyPage = (uint16_t)state.Page;
            }
            state.Offset &= 0xFFFF;
            break;
        case PIM_SPACE_QRHB_SB: PimSidebandPort = (uint16_t)state.Page; break;
        case PIM_SPACE_ANALOG:
            state.Page &= 0xFF;
            state.Offset &= 0xFF;
            break;
        case PIM_SPACE_I2C_COMBINED: PimI2CAddress = (uint8_t)state.I2CAddress; break;
        default: state.Offset &= 0xFFFF; break;
        }
        if (screen->Space == PIM_SPACE_PHY) {
            state.Page = PimPhyPage;
        }
        if (PimActionCode == PIM_ACTION_EXIT || event == PIM_EVENT_INPUT_ENDED) {
            break;
        }
        _PimReadSingle(&state);
    }
    if (screen->Space == PIM_SPACE_ANALOG) {
        PimPhyPage = (uint16_t)state.Page;
    }
    _pimSingle = outer;
    KOR_FREE(state.Fields);
    return KOR_SUCCESS;
}

KOR_STATUS PimShowPhyRegister(KOR_ADAPTER_HANDLE handle) {
    return _PimRunSingleScreen(&PIM_SINGLE_SCREENS[PIM_SINGLE_PHY], handle);
}
KOR_STATUS PimShowSbQrhbRegister(KOR_ADAPTER_HANDLE handle) {
    return _PimRunSingleScreen(&PIM_SINGLE_SCREENS[PIM_SINGLE_SIDEBAND], handle);
}
KOR_STATUS PimShowMphyRegister(KOR_ADAPTER_HANDLE handle) {
    return _PimRunSingleScreen(&PIM_SINGLE_SCREENS[PIM_SINGLE_MPHY], handle);
}
KOR_STATUS PimShowAnalogRegister(KOR_ADAPTER_HANDLE handle) {
    return _PimRunSingleScreen(&PIM_SINGLE_SCREENS[PIM_SINGLE_ANALOG], handle);
}
KOR_STATUS PimShowI2CCombinedRegister(KOR_ADAPTER_HANDLE handle) {
    return _PimRunSingleScreen(&PIM_SINGLE_SCREENS[PIM_SINGLE_I2C], handle);
}

KOR_STATUS PimShowMphyConfigMenu(KOR_ADAPTER_HANDLE handle) {
    static const PIM_MENU_ITEM items[] = {
        {'G', " GbE Mode                             ", " Configure mPHY in GbE Mode"},
        {'S', " SAPIS Mode                           ", " Configure mPHY in SAPIS Mode"},
        {'L', " Loopback in SAPIS Mode               ", " Configure mPHY loopback in SAPIS Mode"},
        {0, "End", NULL},
    };
    static PIM_SELECTION_SCREEN screen;
    uint8_t choice = 0;
    for (;;) {
        KOR_STATUS shown = PimCreateMenuScreen(&screen, "[mPHY Configuration Menu]", items, &choice, true);
        if (shown != KOR_SUCCESS || choice == PIM_MENU_CANCELLED) {
            return KOR_SUCCESS;
        }
        if (choice == PIM_MENU_REFRESHED) {
            choice = 0;
            continue;
        }
        KOR_STATUS status = choice == 0   ? KorSetMphyGbeMode(handle, 1)
                            : choice == 1 ? KorSetMphySapisMode(handle, 1)
                                          : KorSetMphySapisLoopbackMode(handle, true);
        PimMessageBox("%s", status != KOR_SUCCESS ? "Mode configuration failed!" : "Mode configured successfully");
    }
}
