// The loopbacks of the 0x1589 board's external PHY: the line-side (external) loopback by bit 15
// of PHY register 1.0xE400, the system-side (PHY) loopback by PHY register 4.0xC444, each with
// the MAC's side told through 0x8C260 + k and the PHY taken from the firmware while it is on;
// whether one is on is read back from the PHY's status (4.0xE812 0x3310) and link.
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_status.h"
#include "selk_i_internal.h"
#include "selk_i_link.h"
#include "selk_i_loopback.h"
#include "selk_i_phy.h"

namespace {

constexpr uint32_t kTrace = 0x11000;
constexpr uint32_t kLineLoopbackDevice = 1;
constexpr uint32_t kLineLoopbackRegister = 0xE400;
constexpr uint16_t kLineLoopbackBit = 0x8000;
constexpr uint32_t kSystemDevice = 4;
constexpr uint32_t kSystemLoopbackRegister = 0xC444;
constexpr uint16_t kSystemLoopbackBit = 0x0800;
constexpr uint16_t kSystemLoopbackOn = 0x803;
constexpr uint32_t kStatusRegister = 0xE812;
constexpr uint16_t kStatusLoopback = 0x3310;
constexpr uint32_t kAutonegDevice = 7;
constexpr uint32_t kAutonegStatus = 1;
constexpr uint16_t kAutonegLinkBits = 0x24;
constexpr uint32_t kRegMacLink = 0x1E2420;
constexpr uint32_t kMacLinkBits = 0x50000000;
constexpr uint32_t kRegMacLoopbackSide = 0x8C260;
constexpr uint32_t kMacLoopbackSide = 0x80000404;
constexpr uint32_t kExternalTries = 10;
constexpr uint32_t kPhyTries = 5;
constexpr uint32_t kTryIntervalMs = 1000;

bool _Read(KorAdapter* adapter, const char* function, uint32_t device, uint32_t reg, uint16_t* value) {
    const KOR_STATUS status = KorReadPhyRegister16Ex(adapter, device, reg, value);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: KorReadPhyRegister16Ex failed with error: 0x%x - %s\n", function,
                      status, KorGetStatusCodeDescription(status));
        return false;
    }
    return true;
}

bool _Write(KorAdapter* adapter, const char* function, uint32_t device, uint32_t reg, uint16_t value) {
    const KOR_STATUS status = KorWritePhyRegister16Ex(adapter, device, reg, value);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: KorWritePhyRegister16Ex failed with error: 0x%x - %s\n", function,
                      status, KorGetStatusCodeDescription(status));
        return false;
    }
    return true;
}

bool _DebugMode(KorAdapter* adapter, const char* function, bool enable) {
    const KOR_STATUS status = _KorSelkSetPhyDebugMode(adapter, enable, enable);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(KOR_SELK_TRACE_ERROR, "%s: _KorSelkSetPhyDebugMode failed with error: 0x%x - %s\n", function,
                      status, KorGetStatusCodeDescription(status));
        return false;
    }
    return true;
}

// The MAC's side of the PHY's loopback.
bool _MacSide(KorAdapter* adapter) {
    return _KorSelkWriteRegister(adapter, kRegMacLoopbackSide + _KorSelkLinkRegisterOffset(adapter),
                                 kMacLoopbackSide) == KOR_SUCCESS;
}

bool _LoopbackStatus(KorAdapter* adapter, const char* function) {
    uint16_t value = 0;
    if (!_Read(adapter, function, kSystemDevice, kStatusRegister, &value)) {
        return false;
    }
    if (value != kStatusLoopback) {
        KorDebugPrint(kTrace, "%s: 2nd condition does not met\n", function);
        return false;
    }
    return true;
}

}  // namespace

bool _KorSelkIsExternalLoopbackQrmcEnabled(KorAdapter* adapter) {
    const char* function = __func__;
    uint16_t value = 0;
    if (!_Read(adapter, function, kLineLoopbackDevice, kLineLoopbackRegister, &value)) {
        return false;
    }
    if ((value & kLineLoopbackBit) == 0) {
        KorDebugPrint(kTrace, "%s: 1st condition does not met\n", function);
        return false;
    }
    if (!_LoopbackStatus(adapter, function) || !_Read(adapter, function, kAutonegDevice, kAutonegStatus, &value)) {
        return false;
    }
    if ((value & kAutonegLinkBits) != kAutonegLinkBits) {
        KorDebugPrint(kTrace, "%s: 3rd condition does not met\n", function);
        return false;
    }
    KorDebugPrint(kTrace, "%s: INFO external loopback set\n", function);
    return true;
}

bool _KorSelkIsPhyLoopbackQrmcEnabled(KorAdapter* adapter) {
    const char* function = __func__;
    uint16_t value = 0;
    if (!_Read(adapter, function, kSystemDevice, kSystemLoopbackRegister, &value)) {
        return false;
    }
    if ((value & kSystemLoopbackBit) == 0) {
        KorDebugPrint(kTrace, "%s: 1st condition does not met\n", function);
        return false;
    }
    if (!_LoopbackStatus(adapter, function)) {
        return false;
    }
    uint32_t link = 0;
    if (_KorSelkReadRegister(adapter, kRegMacLink + _KorSelkLinkRegisterOffset(adapter), &link) != KOR_SUCCESS ||
        (link & kMacLinkBits) == 0) {
        KorDebugPrint(kTrace, "%s: 3rd condition does not met\n", function);
        return false;
    }
    KorDebugPrint(kTrace, "%s: INFO PHY loopback set\n", function);
    return true;
}

bool _KorSelkEnableExternalLoopbackQrmc(KorAdapter* adapter) {
    const char* function = __func__;
    uint16_t value = 0;
    if (!_DebugMode(adapter, function, true) ||
        !_Read(adapter, function, kLineLoopbackDevice, kLineLoopbackRegister, &value) ||
        !_Write(adapter, function, kLineLoopbackDevice, kLineLoopbackRegister, (uint16_t)(value | kLineLoopbackBit)) ||
        !_MacSide(adapter)) {
        return false;
    }
    bool on = false;
    for (uint32_t i = 0; i < kExternalTries && !on; ++i) {
        on = _KorSelkIsExternalLoopbackQrmcEnabled(adapter);
        if (!on) {
            KorDelayMilliseconds(kTryIntervalMs);
        }
    }
    return on;
}

bool _KorSelkEnablePhyLoopbackQrmc(KorAdapter* adapter) {
    const char* function = __func__;
    if (!_DebugMode(adapter, function, true) ||
        !_Write(adapter, function, kSystemDevice, kSystemLoopbackRegister, kSystemLoopbackOn) || !_MacSide(adapter)) {
        return false;
    }
    bool on = false;
    for (uint32_t i = 0; i < kPhyTries && !on; ++i) {
        on = _KorSelkIsPhyLoopbackQrmcEnabled(adapter);
        if (!on) {
            KorDelayMilliseconds(kTryIntervalMs);
        }
    }
    return on;
}

bool _KorSelkDisableExternalLoopbackQrmc(KorAdapter* adapter) {
    const char* function = __func__;
    uint16_t value = 0;
    if (!_Read(adapter, function, kLineLoopbackDevice, kLineLoopbackRegister, &value) ||
        !_Write(adapter, function, kLineLoopbackDevice, kLineLoopbackRegister,
                (uint16_t)(value & ~kLineLoopbackBit)) ||
        !_DebugMode(adapter, function, false)) {
        return false;
    }
    return true;
}

bool _KorSelkDisablePhyLoopbackQrmc(KorAdapter* adapter) {
    const char* function = __func__;
    return _Write(adapter, function, kSystemDevice, kSystemLoopbackRegister, 0) && _DebugMode(adapter, function, false);
}
