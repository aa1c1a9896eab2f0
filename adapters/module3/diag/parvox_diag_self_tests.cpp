// The 10-gigabit register tests are tables of register rows read by one engine that turns
// them into a register script; the autoload, fan and overheating tests read the registers and
// sensors the adapter has for them.
#include "parvox_diag_self_tests.h"

#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "parvox_i.h"
#include "parvox_i_internal.h"
#include "shared/parvox_api.h"
#include "shared/parvox_osdep.h"
#include "shared/parvox_phy.h"

namespace {

constexpr uint32_t kAllBits = 0xFFFFFFFF;
constexpr uint32_t kPatternA = 0xAAAAAAAA;
constexpr uint32_t kPattern5 = 0x55555555;
constexpr uint32_t kQueueStride = 0x40;

// The two write/compare pairs of one register.
struct ParvoxRegisterPattern {
    uint32_t WriteA;
    uint32_t ExpectA;
    uint32_t WriteB;
    uint32_t ExpectB;
    uint32_t Mask;
};

constexpr ParvoxRegisterPattern kExact = {kPatternA, kPatternA, kPattern5, kPattern5, kAllBits};
constexpr ParvoxRegisterPattern kTqaPinsControl = {kPatternA, 0x8A8A8AAA, kPattern5, 0x45454545, kAllBits};
constexpr ParvoxRegisterPattern kTqaFilterControl = {kPatternA, 0x00020AAA, kPattern5, 0x00014555, kAllBits};
constexpr ParvoxRegisterPattern kTransmitBaseLow = {kPatternA, 0xAAAAAA80, kPattern5, 0x55555500, kAllBits};
constexpr ParvoxRegisterPattern kReceiveBaseLow = {0xAAAAAA80, 0xAAAAAA80, 0x55555580, 0x55555580, kAllBits};
constexpr ParvoxRegisterPattern kTqaThreshold = {kPatternA, 0x000AA800, kPattern5, 0x00055400, kAllBits};
constexpr ParvoxRegisterPattern kThreshold = {0x000AAC00, 0x000AAC00, 0x00055C00, 0x00055C00, kAllBits};
constexpr ParvoxRegisterPattern kThresholdMasked = {0x000AAC00, 0x000AAC00, 0x00055C00, 0x00055C00, 0xFFFFFF80};
constexpr ParvoxRegisterPattern kTqaEepromTimer = {kPatternA, 0xA800000A, kPattern5, 0x50000005, kAllBits};
constexpr ParvoxRegisterPattern kEepromTimer = {kPatternA, 0xA80000AA, kPattern5, 0x50000055, kAllBits};

struct ParvoxRegisterStep {
    uint32_t Offset;
    const ParvoxRegisterPattern* Pattern;
};

// `Count` rounds, `Stride` apart; each round tests its steps in order. A row with `OnlyFor`
// set is tested on that MAC type alone.
struct ParvoxRegisterRow {
    uint32_t Count;
    uint32_t Stride;
    ParvoxRegisterStep Steps[4];
    KOR_MAC_TYPE OnlyFor;
};

constexpr uint32_t kMaxSteps = 4;

const ParvoxRegisterRow kTqaRows[] = {
    {1, 0, {{0x200, &kTqaPinsControl}}, 0},
    {1, 0, {{0x810, &kExact}}, 0},
    {4, 4, {{0x3200, &kExact}}, 0},
    {1, 0, {{0x5008, &kTqaFilterControl}}, 0},
    {1, 0, {{0x3D04, &kExact}}, 0},
    {32, kQueueStride, {{0x6004, &kExact}, {0x6000, &kTransmitBaseLow}}, 0},
    {64, kQueueStride, {{0x1004, &kExact}, {0x1000, &kTransmitBaseLow}}, 0},
    {8, 4, {{0xCC00, &kTqaThreshold}, {0x3C00, &kTqaThreshold}}, 0},
    {1, 0, {{0x4298, &kExact}}, 0},
    {1, 0, {{0x11010, &kTqaEepromTimer}}, 0},
};

const ParvoxRegisterRow kTqbRows[] = {
    {1, 0, {{0x810, &kExact}}, 0},
    {4, 4, {{0x3200, &kExact}}, 0},
    {32, kQueueStride, {{0x6004, &kExact}, {0x6000, &kTransmitBaseLow}}, 0},
    {64, kQueueStride, {{0x1004, &kExact}, {0x1000, &kReceiveBaseLow}}, 0},
    {8, 4, {{0xCC00, &kThresholdMasked}, {0x3C00, &kThreshold}}, 0},
    {1, 0, {{0x4298, &kExact}}, 0},
    {1, 0, {{0x11010, &kEepromTimer}}, 0},
};

// Transmit queues 0-63 pair with receive queues 0-63 at 0x1000, 64-127 with 64-127 at 0xD000.
const ParvoxRegisterRow kGenericRows[] = {
    {1, 0, {{0x810, &kExact}}, 0},
    {1, 0, {{0x4330, &kExact}}, 0},
    {1, 0, {{0xF630, &kExact}}, 0},
    {4, 4, {{0x3200, &kExact}}, 0},
    {64,
     kQueueStride,
     {{0x6004, &kExact}, {0x6000, &kTransmitBaseLow}, {0x1004, &kExact}, {0x1000, &kReceiveBaseLow}},
     0},
    {64,
     kQueueStride,
     {{0x7004, &kExact}, {0x7000, &kTransmitBaseLow}, {0xD004, &kExact}, {0xD000, &kReceiveBaseLow}},
     0},
    {8, 4, {{0xCC00, &kThresholdMasked}, {0x3C00, &kThreshold}}, 0},
    {1, 0, {{0x11010, &kEepromTimer}}, KOR_MAC_TYPE_PARVOX_TQD},
};

template <size_t N>
constexpr uint32_t _Count(const ParvoxRegisterRow (&)[N]) {
    return (uint32_t)N;
}

KOR_STATUS _BrunParvoxAddPattern(BRUN_ADAPTER_NODE* node, uint32_t offset, const ParvoxRegisterPattern& p) {
    const uint32_t lines[4][2] = {{BRUN_SCRIPT_WRITE, p.WriteA},
                                  {BRUN_SCRIPT_COMPARE, p.ExpectA},
                                  {BRUN_SCRIPT_WRITE, p.WriteB},
                                  {BRUN_SCRIPT_COMPARE, p.ExpectB}};
    for (const auto& line : lines) {
        const KOR_STATUS status =
            _BrunAddRegisterScriptLine(node, line[0], BRUN_MEMORY_CSR, offset, line[1], p.Mask, 0);
        if (status != KOR_SUCCESS) {
            return status;
        }
    }
    return KOR_SUCCESS;
}

void _BrunParvoxResetMac(BRUN_ADAPTER_NODE* node) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(node->AdapterHandle);
    if (context != nullptr && context->Hw.mac.ops.reset_hw != nullptr) {
        (void)context->Hw.mac.ops.reset_hw(&context->Hw);
    }
}

KOR_STATUS _BrunParvoxRunRegisterRows(BRUN_ADAPTER_NODE* node, const ParvoxRegisterRow* rows, uint32_t rowCount,
                                      uint32_t* failedRegister) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    _BrunParvoxResetMac(node);
    KOR_STATUS status = KOR_SUCCESS;
    for (uint32_t r = 0; r < rowCount && status == KOR_SUCCESS; r++) {
        const ParvoxRegisterRow& row = rows[r];
        if (row.OnlyFor != 0 && row.OnlyFor != mac) {
            continue;
        }
        for (uint32_t k = 0; k < row.Count && status == KOR_SUCCESS; k++) {
            for (uint32_t s = 0; s < kMaxSteps && row.Steps[s].Pattern != nullptr && status == KOR_SUCCESS; s++) {
                status = _BrunParvoxAddPattern(node, row.Steps[s].Offset + k * row.Stride, *row.Steps[s].Pattern);
            }
        }
    }
    uint32_t offset = 0;
    uint32_t value = 0;
    if (status == KOR_SUCCESS) {
        status = BrunExecuteRegisterScript(node, &offset, &value, nullptr);
    }
    if (failedRegister != nullptr) {
        *failedRegister = status == KOR_SUCCESS ? 0 : offset;
    }
    (void)_BrunFreeRegisterScript(node);
    _BrunParvoxResetMac(node);
    return status;
}

constexpr uint16_t kFanDevice = 0x10C8;
constexpr uint16_t kTnxSensorDevice = 0x151C;
constexpr uint32_t kPinsRegister = 0x20;
constexpr uint32_t kFanInterruptLatch = 1u << 9;
constexpr uint32_t kFanFailure = 1u << 1;
constexpr uint32_t kFirmwareStatus = 0x10148;
constexpr uint32_t kAutoloadMask = 0x0DF88040;
constexpr uint32_t kAutoloadDone = 0x8000;
constexpr uint32_t kFirmwareResetCounter = 0x15F40;

parvox_hw* _BrunParvoxHw(BRUN_ADAPTER_NODE* node) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(node->AdapterHandle);
    return context != nullptr ? &context->Hw : nullptr;
}

template <typename F>
BRUN_DIAGNOSTIC_SLOT _BrunParvoxSelfTestSlot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

}  // namespace

KOR_STATUS _BrunParvoxTestRegisters_tqa(BRUN_ADAPTER_NODE* node, uint32_t* failedRegister, volatile uint32_t*) {
    return _BrunParvoxRunRegisterRows(node, kTqaRows, _Count(kTqaRows), failedRegister);
}

KOR_STATUS _BrunParvoxTestRegisters_tqb(BRUN_ADAPTER_NODE* node, uint32_t* failedRegister, volatile uint32_t*) {
    return _BrunParvoxRunRegisterRows(node, kTqbRows, _Count(kTqbRows), failedRegister);
}

KOR_STATUS _BrunParvoxTestRegisters(BRUN_ADAPTER_NODE* node, uint32_t* failedRegister, volatile uint32_t*) {
    return _BrunParvoxRunRegisterRows(node, kGenericRows, _Count(kGenericRows), failedRegister);
}

KOR_STATUS _BrunParvoxTestAutoload(BRUN_ADAPTER_NODE* node, volatile uint32_t*) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    parvox_hw* hw = _BrunParvoxHw(node);
    if (hw == nullptr || KorGetMacType(node->AdapterHandle) != KOR_MAC_TYPE_PARVOX_TQF_X) {
        return BRUN_STATUS_TEST_NOT_SUPPORTED;
    }
    const uint32_t status = parvox_read_reg(hw, kFirmwareStatus);
    if ((status & kAutoloadMask) != kAutoloadDone) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "FWSM register autoload failed! Read: 0x%08x!\n", status);
        return BRUN_STATUS_REGISTER_TEST_FAILED;
    }
    const uint32_t counter = parvox_read_reg(hw, kFirmwareResetCounter);
    if (counter != 1) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "FWRESETCNT register autoload failed! Expected 1, Read: 0x%08x!\n", counter);
        return BRUN_STATUS_REGISTER_TEST_FAILED;
    }
    return KOR_SUCCESS;
}

KOR_STATUS _BrunParvoxCheckThermalAlarm(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    parvox_hw* hw = _BrunParvoxHw(node);
    if (hw == nullptr || hw->phy.type != PARVOX_PHY_TNX || hw->device_id != kFanDevice) {
        return KOR_NOT_IMPLEMENTED;
    }
    uint32_t pins = parvox_read_reg(hw, kPinsRegister);
    if ((pins & kFanInterruptLatch) != 0) {
        parvox_write_reg(hw, kPinsRegister, pins & ~kFanInterruptLatch);
        pins = parvox_read_reg(hw, kPinsRegister);
    }
    return (pins & kFanFailure) != 0 ? BRUN_STATUS_FAN_FAILED : KOR_SUCCESS;
}

KOR_STATUS _BrunParvoxTestOverheating(BRUN_ADAPTER_NODE* node) {
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    parvox_hw* hw = _BrunParvoxHw(node);
    if (hw == nullptr) {
        return KOR_NOT_IMPLEMENTED;
    }
    if (hw->phy.type == PARVOX_PHY_TNX) {
        if (hw->device_id == kFanDevice) {
            return BrunTestThermalAlarm(node);
        }
        if (hw->device_id == kTnxSensorDevice) {
            return parvox_tn_check_overtemp(hw) != 0 ? BRUN_STATUS_ADAPTER_OVERHEATED : KOR_SUCCESS;
        }
        return KOR_NOT_IMPLEMENTED;
    }
    if (hw->phy.type == PARVOX_PHY_COPPER_TQD_TQE || hw->phy.type == PARVOX_PHY_FW) {
        bool overheated = false;
        if (KorCheckOverheating(node->AdapterHandle, &overheated) != KOR_SUCCESS) {
            return KOR_NOT_IMPLEMENTED;
        }
        return overheated ? BRUN_STATUS_ADAPTER_OVERHEATED : KOR_SUCCESS;
    }
    return KOR_NOT_IMPLEMENTED;
}

void _BrunParvoxInstallSelfTests(BRUN_ADAPTER_NODE* node) {
    BRUN_DIAGNOSTIC_FUNCTIONS& slots = node->Diagnostics;
    const KOR_MAC_TYPE mac = KorGetMacType(node->AdapterHandle);
    if (mac == KOR_MAC_TYPE_PARVOX_TQA) {
        slots.BrunFuncTestRegisters = _BrunParvoxSelfTestSlot(_BrunParvoxTestRegisters_tqa);
    } else if (mac == KOR_MAC_TYPE_PARVOX_TQB) {
        slots.BrunFuncTestRegisters = _BrunParvoxSelfTestSlot(_BrunParvoxTestRegisters_tqb);
    } else if (mac >= KOR_MAC_TYPE_PARVOX_TQD && mac <= KOR_MAC_TYPE_PARVOX_VQH) {
        slots.BrunFuncTestRegisters = _BrunParvoxSelfTestSlot(_BrunParvoxTestRegisters);
    }
    if (mac == KOR_MAC_TYPE_PARVOX_TQF_X) {
        slots.BrunFuncTestAutoload = _BrunParvoxSelfTestSlot(_BrunParvoxTestAutoload);
    }
    slots.BrunFuncCheckThermalAlarm = _BrunParvoxSelfTestSlot(_BrunParvoxCheckThermalAlarm);
    slots.BrunFuncCheckOverheating = _BrunParvoxSelfTestSlot(_BrunParvoxTestOverheating);
}
