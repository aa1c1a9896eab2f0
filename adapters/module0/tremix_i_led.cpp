// The gigabit adapter's LED callbacks: switching the LED, the blink of every type but gqag
// (by software or by the hardware's blink mode), gqag's own blink and the faster patterned
// blink of gqai to gqac. Every blink puts the LED control register back as it found it.
#include "kor_ops_logic.h"
#include "private/tremix_i_eeprom.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_gqag.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "private/tremix_i_callbacks.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kLedBitsGql = 0x00404040;
constexpr uint32_t kLedModeOn = 0x0F;
constexpr uint32_t kLedModeOff = 0x0E;
// The LED code word of the chipset hubs without EEPROM operations: one 4-bit code per LED.
constexpr uint16_t kLedHubCodeWord = 0x1981;
constexpr uint32_t kLedTraceEntry = 0x10000;
// The EEPROM and flash operation flags a chipset hub takes on for its LED set-up.
constexpr uint32_t kLedHubNvmFlags = 0x60000000;
// The patterned blink: its shortest period, step and total, and gqaj's extra registers.
constexpr uint32_t kLedExMinPeriodMs = 1600;
constexpr uint32_t kLedExMinStepMs = 100;
constexpr uint32_t kLedExMinTotalMs = 6400;
constexpr uint32_t kLedExStepsPerPeriod = 16;
constexpr uint32_t kLedExGqajSlowdown = 5;
constexpr uint32_t kLedExPattern = 0x0E0E0E0E;
constexpr uint32_t kLedExGqajKeep = 0xBFBFBFB1;
constexpr uint32_t kLedRegGqajControl = 0x8130;
constexpr uint32_t kLedGqajControlBlink = 0x3210;
constexpr uint32_t kLedGqajPhyPage = 3;
constexpr uint32_t kLedGqajPhyReg16 = 16;
constexpr uint32_t kLedGqajPhyReg18 = 18;

bool _LedIsHubWithFlash(KOR_MAC_TYPE mac) { return _KorTremixIsIn(mac, 53, 55) || _KorTremixIsIn(mac, 57, 62); }

// The LED modes 1 and 2 from a code word: codes 7 to 9 and 4 to 6 set mode 1's byte, codes
// 2, 5, 8 and 3, 6, 9 set mode 2's byte; LED 0 keeps the saved value.
void _LedModesFromCodeWord(gemlo_hw* hw, uint32_t saved, uint16_t codes) {
    hw->mac.ledctl_default = saved;
    hw->mac.ledctl_mode1 = saved;
    hw->mac.ledctl_mode2 = saved;
    for (uint32_t led = 1; led < 4; led++) {
        const uint32_t code = (codes >> (4 * led)) & 0xF;
        const uint32_t shift = 8 * led;
        const uint32_t clear = ~(0xFFu << shift);
        if (code >= 7 && code <= 9) {
            hw->mac.ledctl_mode1 = (hw->mac.ledctl_mode1 & clear) | kLedModeOn << shift;
        } else if (code >= 4 && code <= 6) {
            hw->mac.ledctl_mode1 = (hw->mac.ledctl_mode1 & clear) | kLedModeOff << shift;
        }
        if (code == 2 || code == 5 || code == 8) {
            hw->mac.ledctl_mode2 = (hw->mac.ledctl_mode2 & clear) | kLedModeOff << shift;
        } else if (code == 3 || code == 6 || code == 9) {
            hw->mac.ledctl_mode2 = (hw->mac.ledctl_mode2 & clear) | kLedModeOn << shift;
        }
    }
}

// Makes the NVM reachable for the LED set-up, as the type needs it.
void _LedPrepareNvm(KorAdapter* adapter, KOR_TREMIX_ADAPTER_INTERFACE* context) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    const bool hasEeprom = (adapter->InitFlags & KOR_INIT_FLAG_EEPROM) != 0;
    if (_LedIsHubWithFlash(mac)) {
        if (!hasEeprom) {
            adapter->InitFlags |= kLedHubNvmFlags;
            (void)_KorTremixMapAndIdFlash(adapter);
        }
    } else if (!_KorTremixIsHub(mac) && !hasEeprom) {
        _KorTremixInitNvmParams(adapter);
        adapter->InitFlags |= KOR_INIT_FLAG_EEPROM;
    }
    if (_KorTremixIsIn(mac, 53, 62)) {
        context->Hw.phy.ops.write_reg = gemlo_yqh_write_phy_reg;
    }
}

KOR_STATUS _KorTremixSetAdapterLed(KOR_ADAPTER_HANDLE h, bool on) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (adapter->MacType == 31) {
        const uint32_t value = _KorTremixReadOr(adapter, GEMLO_LEDCTL, 0);
        _KorTremixWrite(adapter, GEMLO_LEDCTL, on ? value | kLedBitsGql : value & ~kLedBitsGql);
    } else if (on) {
        (void)gemlo_led_on(&context->Hw);
    } else {
        (void)gemlo_led_off(&context->Hw);
    }
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixBlinkAdapterLed(KOR_ADAPTER_HANDLE h, uint32_t seconds, uint32_t intervalMs) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const KOR_MAC_TYPE mac = adapter->MacType;
    gemlo_hw* hw = &context->Hw;
    _LedPrepareNvm(adapter, context);
    const uint32_t saved = (mac == 1 || mac == 3) ? 0 : _KorTremixReadOr(adapter, GEMLO_LEDCTL, 0);
    if ((adapter->InitFlags & KOR_INIT_FLAG_EEPROM) != 0) {
        uint32_t size = 0;
        (void)KorGetEepromSize(h, &size);
        (void)gemlo_id_led_init(hw);
        (void)gemlo_setup_led(hw);
    } else {
        _LedModesFromCodeWord(hw, saved, kLedHubCodeWord);
    }
    const bool software = mac <= 19 || mac == 31 || _LedIsHubWithFlash(mac) || hw->phy.type == GEMLO_PHY_YQF;
    KOR_STATUS status = KOR_SUCCESS;
    if (seconds == 0 || intervalMs == 0) {
        status = 1;
    } else if (software) {
        const uint64_t total = (uint64_t)seconds * 1000;
        uint64_t elapsed = 0;
        bool on = false;
        do {
            (void)_KorTremixSetAdapterLed(h, on);
            KorDelayMilliseconds(intervalMs);
            elapsed += intervalMs;
            on = !on;
        } while (elapsed < total);
    } else {
        (void)gemlo_blink_led(hw);
        KorDelayMilliseconds(seconds * 1000);
        (void)gemlo_cleanup_led(hw);
        _KorTremixWrite(adapter, GEMLO_LEDCTL, saved);
        return KOR_SUCCESS;
    }
    if (_LedIsHubWithFlash(mac)) {
        (void)gemlo_cleanup_led(hw);
    } else if (mac > 5) {
        _KorTremixWrite(adapter, GEMLO_LEDCTL, saved);
    }
    return status;
}

KOR_STATUS _KorTremixBlinkAdapterLedGqag(KOR_ADAPTER_HANDLE h, uint32_t seconds, uint32_t /*interval*/) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    KorDebugPrint(kLedTraceEntry, "Entering _KorTremixBlinkAdapterLedGqag\n");
    const uint32_t saved = _KorTremixReadOr(adapter, GEMLO_LEDCTL, 0);
    KorDebugPrint(kLedTraceEntry, "Default GEMLO_LEDCTL value: %x\n", saved);
    (void)gemlo_blink_led_gqag(&context->Hw);
    KorDelayMilliseconds(seconds * 1000);
    _KorTremixWrite(adapter, GEMLO_LEDCTL, saved);
    return KOR_SUCCESS;
}

KOR_STATUS _KorTremixBlinkAdapterLedEx(KOR_ADAPTER_HANDLE h, uint32_t seconds, uint32_t periodMs, uint32_t /*unused*/) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const bool gqaj = adapter->MacType == 69;
    const uint32_t saved = _KorTremixReadOr(adapter, GEMLO_LEDCTL, 0);
    uint64_t total = (uint64_t)seconds * 1000;
    uint32_t period = periodMs;
    uint32_t step = 0;
    if (period < kLedExMinPeriodMs) {
        period = kLedExMinPeriodMs;
        step = kLedExMinStepMs;
        total = total < kLedExMinTotalMs ? kLedExMinTotalMs : total;
    } else {
        step = period / kLedExStepsPerPeriod;
        period -= period % kLedExStepsPerPeriod;
        total = total < 64ull * step ? 64ull * step : total;
    }
    uint32_t savedControl = 0;
    uint16_t saved16 = 0;
    uint16_t saved18 = 0;
    bool have16 = false;
    bool have18 = false;
    if (gqaj) {
        total *= kLedExGqajSlowdown;
        savedControl = _KorTremixReadOr(adapter, kLedRegGqajControl, 0);
        _KorTremixWrite(adapter, kLedRegGqajControl, kLedGqajControlBlink);
        // A PHY register that cannot be read is left alone, so that nothing is restored
        // from a value never read.
        have16 = KorReadPhyRegister16Ex(h, kLedGqajPhyPage, kLedGqajPhyReg16, &saved16) == KOR_SUCCESS;
        have18 = KorReadPhyRegister16Ex(h, kLedGqajPhyPage, kLedGqajPhyReg18, &saved18) == KOR_SUCCESS;
        if (have16) {
            (void)KorWritePhyRegister16Ex(h, kLedGqajPhyPage, kLedGqajPhyReg16, (uint16_t)((saved16 & 0xF0) | 0xBB0B));
        }
        if (have18) {
            (void)KorWritePhyRegister16Ex(h, kLedGqajPhyPage, kLedGqajPhyReg18,
                                          (uint16_t)((saved18 & 0xF8FF) | 0x0400));
        }
    }
    uint32_t running = kLedModeOn;
    while (total > period) {
        if (gqaj) {
            _KorTremixWrite(adapter, GEMLO_LEDCTL, running);
            running = (running & kLedExGqajKeep) ^ kLedModeOn;
            KorDelayMilliseconds(kLedExGqajSlowdown * step);
        } else {
            for (uint32_t n = 0; n < 16; n++) {
                uint32_t value = kLedExPattern;
                for (uint32_t led = 0; led < 4; led++) {
                    if ((n >> led & 1) != 0) {
                        value |= 1u << (8 * led);
                    }
                }
                _KorTremixWrite(adapter, GEMLO_LEDCTL, value);
                KorDelayMilliseconds(step);
            }
        }
        total -= period;
    }
    _KorTremixWrite(adapter, GEMLO_LEDCTL, saved);
    if (gqaj) {
        _KorTremixWrite(adapter, kLedRegGqajControl, savedControl);
        if (have16) {
            (void)KorWritePhyRegister16Ex(h, kLedGqajPhyPage, kLedGqajPhyReg16, saved16);
        }
        if (have18) {
            (void)KorWritePhyRegister16Ex(h, kLedGqajPhyPage, kLedGqajPhyReg18, saved18);
        }
    }
    return KOR_SUCCESS;
}

}  // namespace

void _KorTremixInstallLedCallbacks(KorAdapter* adapter, KOR_ADAPTER_OPERATIONS& ops) {
    const KOR_MAC_TYPE mac = adapter->MacType;
    ops.SetAdapterLed = _KorTremixSetAdapterLed;
    ops.BlinkAdapterLed = mac == 72 ? _KorTremixBlinkAdapterLedGqag : _KorTremixBlinkAdapterLed;
    if (_KorTremixIsIn(mac, 67, 71)) {
        ops.BlinkAdapterLedEx = _KorTremixBlinkAdapterLedEx;
    }
}
