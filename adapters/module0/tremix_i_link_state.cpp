// The gigabit adapter's link state and link reset, and its PHY register access: plain
// registers through the shared code, paged registers by the PHY's own page register, the
// single paged number of the integrated PHYs, and the wake-up registers (pages 800 and 801)
// of the chipset PHYs.
#include <cstring>

#include "kor_names.h"
#include "kor_ops_logic.h"
#include "private/tremix_txrx.h"
#include "shared/gemlo_api.h"
#include "shared/gemlo_gqy.h"
#include "shared/gemlo_link.h"
#include "shared/gemlo_phy.h"
#include "shared/gemlo_registers.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

// KorPushDebugPrintMask in _KorTremixResetLink is asked with this same class, and the loopback
// code uses the same value under its own name.
constexpr uint32_t kTraceLinkReset = 0x1000;
constexpr uint32_t kTraceLinkState = 0x2000;
// A mask over the top eight bits of InitFlags. One set bit is enough: 0x01000000 lets the link
// check in _KorTremixGetLinkStateOf run, 0x00FFFFFF does not.
constexpr uint32_t kInitFlagsTop = 0xFF000000;
constexpr uint32_t kPhyStatus = 1;
constexpr uint16_t kPhyStatusLink = 1u << 2;
constexpr uint32_t kStatusLinkUp = 1u << 1;
// All ones cannot be mistaken for a speed bit. It stays in the reported state when a copper link
// is down, or when the shared code cannot give a speed.
constexpr uint32_t kSpeedUnknown = 0xFFFFFFFF;
// Speeds are reported as one bit per speed and duplex, as _SpeedOf builds them: 0x1 and 0x2 for 10
// half and full, 0x4 and 0x8 for 100, 0x10 and 0x20 for 1000, and 0x400 for 2500.
constexpr uint32_t kSpeed2500 = 0x400;
constexpr uint32_t kSpeed1000Full = 0x20;
constexpr uint32_t kSpeed100Full = 0x8;

// Paged access.
constexpr uint32_t kM88Page = 22;
// Registers from 29 up are paged through this register instead of register 22, so _M88PagedAccess
// has to pick the page register from the register number before it saves anything.
constexpr uint32_t kM88HighPage = 29;
constexpr uint32_t kM88Paged[] = {0x1410C90, 0x1410EA0, 0x1410CC0, 0x1410DC0, 0x1410DD0, 0x1410DF0};
constexpr uint32_t kIntegratedM88Id = 0x1410C00;
constexpr uint32_t kIntegratedYqgId = 0x67C9DC00;
constexpr uint32_t kWakeupPage = 800;
constexpr uint32_t kHostWakeupPage = 801;
constexpr uint32_t kPageSelect = 31;
// The select values are the page number shifted left by five: 769 * 32 = 0x6020, 800 * 32 = 0x6400
// and 801 * 32 = 0x6420.
constexpr uint16_t kSelectPortControl = 0x6020;  // page 769
constexpr uint16_t kSelectWakeup = 0x6400;       // page 800
constexpr uint16_t kSelectHostWakeup = 0x6420;   // page 801
// Control and address are both register 17 but on different pages: 17 is the control register
// while page 769 is selected, and takes the register number while page 800 or 801 is selected.
constexpr uint32_t kWakeupControl = 17;
constexpr uint32_t kWakeupAddress = 17;
constexpr uint32_t kWakeupData = 18;
constexpr uint16_t kWakeupEnable = 1u << 2;
constexpr uint16_t kWakeupHostBits = 0x30;

// Compares the whole id, so an id that differs only in its low bits does not match and is sent to
// the by-page functions at the end of _PagedAccess.
bool _IsM88Paged(uint32_t id) {
    for (uint32_t known : kM88Paged) {
        if (known == id) {
            return true;
        }
    }
    return false;
}

// Duplex picks between two neighbouring bits, so 100 at half duplex gives 0x4 and at full duplex
// 0x8. It is ignored for 2500, and a speed outside the list gives kSpeedUnknown.
void _SpeedOf(uint16_t speed, uint16_t duplex, uint32_t* mask) {
    const bool full = duplex == GEMLO_FULL_DUPLEX;
    switch (speed) {
    case 2500: *mask = kSpeed2500; break;
    case 1000: *mask = full ? 0x20 : 0x10; break;
    case 100: *mask = full ? 0x8 : 0x4; break;
    case 10: *mask = full ? 0x2 : 0x1; break;
    default: *mask = kSpeedUnknown; break;
    }
}

// A failed query counts as no capabilities at all, which makes the SerDes branch of the link state
// fall through to its lowest choice, 100 full.
uint32_t _Capabilities(KorAdapter* adapter) {
    uint32_t capabilities = 0;
    if (KorGetLinkCapabilities(adapter, &capabilities) != KOR_SUCCESS) {
        capabilities = 0;
    }
    return capabilities;
}

// The K1 change of the gqhb chipset: with the PHY held, or skipped when it cannot be had.
void _DisableK1(KOR_TREMIX_ADAPTER_INTERFACE* context) {
    if (gemlo_acquire_phy(&context->Hw) == GEMLO_STATUS_SUCCESS) {
        (void)gemlo_configure_k1_gqy(&context->Hw, false);
        // The result of the K1 change is dropped, but the release follows either way, so a failed
        // change does not leave the PHY held.
        gemlo_release_phy(&context->Hw);
    }
}

// Common part of _KorTremixGetLinkState and _KorTremixResetLink, which have resolved the adapter
// already. It returns KOR_SUCCESS even when PHY reads fail, so callers learn about trouble only
// from LinkUp and Speed. The Size field of the state is neither read nor set here.
KOR_STATUS _KorTremixGetLinkStateOf(KorAdapter* adapter, KOR_TREMIX_ADAPTER_INTERFACE* context, KOR_LINK_STATE* state) {
    gemlo_hw* hw = &context->Hw;
    const KOR_MAC_TYPE mac = adapter->MacType;
    // An adapter opened without packet traffic has not looked at its PHY yet: the PHY's kind
    // and media are read first, as a plain PHY access does.
    if (hw->phy.type == GEMLO_PHY_UNKNOWN) {
        (void)_KorTremixInitPhyParams(adapter);
    }
    // Cleared first so that a flag left from an earlier call cannot start the link check below
    // when nothing has changed.
    hw->mac.get_link_status = 0;
    if (KorHasLinkChanged(adapter)) {
        hw->mac.get_link_status = 1;
    }
    if (hw->mac.get_link_status != 0 && (adapter->InitFlags & kInitFlagsTop) != 0) {
        (void)gemlo_check_for_link(hw);
        // The K1 change comes after the link check and inside the same condition, so it is
        // repeated with each check made here. _KorTremixResetLink does the same after its own link
        // set-up.
        if (mac == 53) {
            KorDebugPrint(kTraceLinkState, "GQHB disabling K1\n");
            if (hw->phy.type == GEMLO_PHY_YQH) {
                (void)_KorTremixPhyWrite(context, 0x6053, 0x100);
            }
            _DisableK1(context);
        }
    }
    const uint32_t media = KorGetMediaType(adapter);
    // Read before the link, because the copper branch needs to know whether a loopback is active
    // to decide if it asks for the speed.
    state->Loopback = _KorTremixGetLoopbackMode(adapter, media != 0);
    uint32_t link = 0;
    uint32_t speed = kSpeedUnknown;
    if (hw->phy.media_type == GEMLO_MEDIA_COPPER) {
        // The link bit of the standard PHY status register latches low: the first read can still
        // show a drop that is over, and the second shows the present state. With one read, a link
        // that has recovered could be reported as down.
        uint16_t status = 0;
        (void)_KorTremixPhyRead(context, kPhyStatus, &status);
        (void)_KorTremixPhyRead(context, kPhyStatus, &status);
        link = (status & kPhyStatusLink) != 0 ? 1 : 0;
        KorDebugPrint(kTraceLinkState, "Loopback mode %d\n", (int)state->Loopback);
        // In loopback the speed is asked for even without a link bit. LinkUp still follows the PHY
        // alone, so a state with LinkUp 0 and a known speed is possible.
        if (link != 0 || state->Loopback != KOR_TREMIX_LOOPBACK_OFF) {
            uint16_t mbps = 0;
            uint16_t duplex = 0;
            if (gemlo_get_speed_and_duplex(hw, &mbps, &duplex) == GEMLO_STATUS_SUCCESS) {
                _SpeedOf(mbps, duplex, &speed);
            }
        }
    } else if (hw->phy.media_type == GEMLO_MEDIA_SERDES) {
        // Zeroed so that a 1 can only come from the check that follows. For SerDes that check runs
        // on each call, whatever KorHasLinkChanged said.
        hw->mac.serdes_link_up = 0;
        (void)gemlo_check_for_link(hw);
        link = hw->mac.serdes_link_up != 0 ? 1 : 0;
        const uint32_t capabilities = _Capabilities(adapter);
        // The SerDes speed is the best the adapter can do, not a negotiated one, and it is filled
        // in even when the link is down. Capabilities of 0x420 give 0x400, 0x20 gives 0x20, and 0
        // gives 0x8.
        speed = (capabilities & kSpeed2500) != 0       ? kSpeed2500
                : (capabilities & kSpeed1000Full) != 0 ? kSpeed1000Full
                                                       : kSpeed100Full;
    } else if ((_KorTremixReadOr(adapter, GEMLO_STATUS, 0) & kStatusLinkUp) != 0) {
        // For the remaining media the link comes from the MAC's STATUS register and the speed is
        // fixed at 1000 full. Without the link bit both defaults stand: link 0 and unknown speed.
        link = 1;
        speed = kSpeed1000Full;
    }
    state->LinkUp = (uint8_t)link;
    state->Speed = speed;
    state->FlowControl = hw->fc.requested_mode;
    state->MediaPresent = (uint8_t)link;
    state->MediaType = media;
    KorDebugPrint(kTraceLinkState, "_KorTremixGetLinkState: returning(%08X)\n", KOR_SUCCESS);
    KorDebugPrint(kTraceLinkState, " LinkEstablished = %d\n", (int)link);
    KorDebugPrint(kTraceLinkState, " LinkSpeedDuplex = 0x%x\n", speed);
    KorDebugPrint(kTraceLinkState, " MediaType       = %d\n", (int)media);
    KorDebugPrint(kTraceLinkState, " LoopbackMode    = 0x%x\n", state->Loopback);
    return KOR_SUCCESS;
}

// The all-ones result covers both a bad handle and a PHY that was not identified (id 0). This
// keeps "no PHY" apart from a PHY at address 0.
uint32_t _KorTremixGetPhyAddress(KOR_ADAPTER_HANDLE h) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return 0xFFFFFFFF;
    }
    (void)_KorTremixInitPhyParams(adapter);
    return context->Hw.phy.id == 0 ? 0xFFFFFFFF : context->Hw.phy.addr;
}

// A PHY that could not be identified is not an error here: the call succeeds and gives id 0. A
// null pointer and a bad handle both give KOR_INVALID_PARAMETER.
KOR_STATUS _KorTremixGetPhyId(KOR_ADAPTER_HANDLE h, uint32_t* id) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (id == nullptr || !_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_PARAMETER;
    }
    (void)_KorTremixInitPhyParams(adapter);
    *id = context->Hw.phy.id;
    return KOR_SUCCESS;
}

// Before a plain PHY access: the oldest types drive the MDIO pins from CTRL_EXT.
bool _PreparePhyAccess(KOR_ADAPTER_HANDLE h, KorAdapter** adapter, KOR_TREMIX_ADAPTER_INTERFACE** context) {
    if (!_KorTremixResolve(h, adapter, context)) {
        return false;
    }
    // Done before _KorTremixInitPhyParams, which reads the PHY's kind and so already needs the
    // pins. The bits are ORed in, and the rest of CTRL_EXT is kept.
    if ((*adapter)->MacType < 6) {
        const uint32_t value = _KorTremixReadOr(*adapter, GEMLO_CTRL_EXT, 0);
        _KorTremixWrite(*adapter, GEMLO_CTRL_EXT, value | 0xF10);
    }
    (void)_KorTremixInitPhyParams(*adapter);
    return true;
}

// The handle is tested before the pointer, so a bad handle together with a null value reports the
// handle. _PreparePhyAccess then resolves it again to get the context.
KOR_STATUS _KorTremixReadPhyRegister16(KOR_ADAPTER_HANDLE h, uint32_t reg, uint16_t* value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!KorIsAdapterHandleValid(h)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    if (!_PreparePhyAccess(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    // Whatever error the shared code gives is folded into KOR_HARDWARE_FAILURE.
    return _KorTremixPhyRead(context, reg, value) == GEMLO_STATUS_SUCCESS ? KOR_SUCCESS : KOR_HARDWARE_FAILURE;
}

KOR_STATUS _KorTremixWritePhyRegister16(KOR_ADAPTER_HANDLE h, uint32_t reg, uint16_t value) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_PreparePhyAccess(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorTremixPhyWrite(context, reg, value) == GEMLO_STATUS_SUCCESS ? KOR_SUCCESS : KOR_HARDWARE_FAILURE;
}

// The wake-up registers of the chipset PHYs (PHY type 8), page 800 or 801, through the MDI
// control register with the PHY held for the whole sequence.
KOR_STATUS _WakeupAccess(KOR_TREMIX_ADAPTER_INTERFACE* context, uint32_t page, uint32_t reg, uint16_t* value,
                         bool write) {
    // The wake-up registers sit behind an address and data pair: access is enabled on page 769,
    // the wanted page is selected, the register number goes to register 17, and the data passes
    // through register 18. Once the PHY is held there is no early return, so the one release below
    // is reached on each path.
    gemlo_hw* hw = &context->Hw;
    int32_t status = gemlo_acquire_phy(hw);
    if (status != GEMLO_STATUS_SUCCESS) {
        KorDebugPrint(kTraceLinkReset, "Couldnt acquire PHY\n");
        return (KOR_STATUS)status;
    }
    // Set only once the PHY is held and before the first MDI control access. The field stays 1
    // after the call.
    hw->phy.addr = 1;
    uint16_t saved = 0;
    const char* failure = nullptr;
    (void)gemlo_write_phy_reg_mdic(hw, kPageSelect, kSelectPortControl);
    // The control value is changed in two writes, host bits off and then enable on. With 0x0031
    // saved, the register gets 0x0001, then 0x0005, and at the end 0x0031 again.
    if (gemlo_read_phy_reg_mdic(hw, kWakeupControl, &saved) != GEMLO_STATUS_SUCCESS) {
        failure = "Couldnt read PHY page 769\n";
    } else if (gemlo_write_phy_reg_mdic(hw, kWakeupControl, (uint16_t)(saved & ~kWakeupHostBits)) !=
               GEMLO_STATUS_SUCCESS) {
        failure = "Couldnt clear PHY page 769 bit 4\n";
    } else if (gemlo_write_phy_reg_mdic(hw, kWakeupControl, (uint16_t)((saved & ~kWakeupHostBits) | kWakeupEnable)) !=
               GEMLO_STATUS_SUCCESS) {
        failure = "Couldnt write PHY page 769 bit 2\n";
    } else {
        (void)gemlo_write_phy_reg_mdic(hw, kPageSelect, page == kWakeupPage ? kSelectWakeup : kSelectHostWakeup);
        // The register number is written as data here. Register 18 then stands for that register,
        // so this write must come before the data step.
        if (gemlo_write_phy_reg_mdic(hw, kWakeupAddress, (uint16_t)reg) != GEMLO_STATUS_SUCCESS) {
            failure = "Couldnt write address opcode to page 800\n";
        } else {
            const int32_t data = write ? gemlo_write_phy_reg_mdic(hw, kWakeupData, *value)
                                       : gemlo_read_phy_reg_mdic(hw, kWakeupData, value);
            if (data != GEMLO_STATUS_SUCCESS) {
                failure = "Couldnt read data value from page 800\n";
            }
        }
        (void)gemlo_write_phy_reg_mdic(hw, kPageSelect, kSelectPortControl);
        // Runs whether or not the address and data steps worked. The write stands before the test
        // of failure in the condition, so it is made in each case, and its own error is reported
        // only when no earlier one is.
        if (gemlo_write_phy_reg_mdic(hw, kWakeupControl, saved) != GEMLO_STATUS_SUCCESS && failure == nullptr) {
            failure = "Couldnt clear PHY page 769 bit 2\n";
        }
    }
    gemlo_release_phy(hw);
    if (failure != nullptr) {
        KorDebugPrint(kTraceLinkReset, "%s", failure);
        return KOR_HARDWARE_FAILURE;
    }
    return KOR_SUCCESS;
}

// Save the page register, select the page, access the register, restore the page register.
KOR_STATUS _M88PagedAccess(KOR_TREMIX_ADAPTER_INTERFACE* context, uint32_t page, uint32_t reg, uint16_t* value,
                               bool write) {
    // Only plain five-bit register numbers are allowed. The shared access also takes wider numbers
    // with a page in the upper half, which must not get in here.
    if (reg >= 32) {
        return KOR_INVALID_PARAMETER;
    }
    // Page 6 with register 18 writes 6 to register 22. Page 70 with register 30 writes 70 & 0x3F =
    // 6 to register 29.
    const bool high = reg >= 29;
    const uint32_t pageRegister = high ? kM88HighPage : kM88Page;
    const uint16_t selected = (uint16_t)(high ? (page & 0x3F) : page);
    uint16_t saved = 0;
    // The old page is read before the new one is written, and a failed read stops the sequence, so
    // the initial 0 in saved is never written back as if it had been the old page.
    if (_KorTremixPhyRead(context, pageRegister, &saved) != GEMLO_STATUS_SUCCESS ||
        _KorTremixPhyWrite(context, pageRegister, selected) != GEMLO_STATUS_SUCCESS) {
        return KOR_HARDWARE_FAILURE;
    }
    // The result is that of the access alone. The old page is put back after a failed access as
    // well.
    const int32_t status = write ? _KorTremixPhyWrite(context, reg, *value) : _KorTremixPhyRead(context, reg, value);
    (void)_KorTremixPhyWrite(context, pageRegister, saved);
    return status == GEMLO_STATUS_SUCCESS ? KOR_SUCCESS : KOR_HARDWARE_FAILURE;
}

// Picks the route by PHY type, id and page, as they are already stored. Unlike _PreparePhyAccess
// it does not look up the PHY first, so a PHY of unknown kind goes to the by-page functions on the
// last line. For a read, value is written; for a write, it is only read.
KOR_STATUS _PagedAccess(KOR_ADAPTER_HANDLE h, uint32_t page, uint32_t reg, uint16_t* value, bool write) {
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(h, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    const gemlo_hw& hw = context->Hw;
    if (hw.phy.type == GEMLO_PHY_YQB && (page == kWakeupPage || page == kHostWakeupPage)) {
        const KOR_STATUS status = _WakeupAccess(context, page, reg, value, write);
        if (status == KOR_SUCCESS) {
            KorDebugPrint(kTraceLinkReset,
                          write ? "Write PHY Register Page %d, offset 0x%08x = 0x%04x\n"
                                : "Read PHY Register Page %d, offset 0x%08x = 0x%04x\n",
                          (int)page, reg, *value);
        } else {
            // The value is left out of the message, since a failed read may not have set it.
            KorDebugPrint(kTraceLinkReset,
                          write ? "FAILED to write PHY Register Page %d, offset 0x%08x\n"
                                : "FAILED to read PHY Register Page %d, offset 0x%08x\n",
                          (int)page, reg);
        }
        return status;
    }
    if (hw.phy.type == GEMLO_PHY_M88 && _IsM88Paged(hw.phy.id)) {
        return _M88PagedAccess(context, page, reg, value, write);
    }
    if ((hw.phy.type == GEMLO_PHY_M88_INTEGRATED && hw.phy.id == kIntegratedM88Id) ||
        (hw.phy.type == GEMLO_PHY_YQG && hw.phy.id == kIntegratedYqgId)) {
        // These PHYs take page and register in one number, the page in the upper 16 bits: page 6,
        // register 18 becomes 0x60012.
        const uint32_t number = page << 16 | reg;
        const int32_t status =
            write ? _KorTremixPhyWrite(context, number, *value) : _KorTremixPhyRead(context, number, value);
        return status == GEMLO_STATUS_SUCCESS ? KOR_SUCCESS : KOR_HARDWARE_FAILURE;
    }
    return write ? KorWritePhyRegisterByPage(h, page, reg, *value) : KorReadPhyRegisterByPage(h, page, reg, value);
}

KOR_STATUS _KorTremixReadPhyRegister16Ex(KOR_ADAPTER_HANDLE h, uint32_t page, uint32_t reg, uint16_t* value) {
    // Checked here because _PagedAccess and the routes below it use the pointer without a test.
    if (value == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    return _PagedAccess(h, page, reg, value, false);
}

KOR_STATUS _KorTremixWritePhyRegister16Ex(KOR_ADAPTER_HANDLE h, uint32_t page, uint32_t reg, uint16_t value) {
    return _PagedAccess(h, page, reg, &value, true);
}

// The labels give the meaning of the numbered words: Word1 is auto-negotiation, Word2 the
// advertised speeds, Word3 the advertised flow control and Word4 the forced speed. The loopback
// kind is read through its accessor.
void _LogSettings(const KOR_LINK_SETTINGS* s) {
    KorDebugPrint(kTraceLinkReset, "_KorTremixResetLink - New specified settings:\n");
    KorDebugPrint(kTraceLinkReset, " AutoNegEnabled               = %d\n", (int)s->Word1);
    KorDebugPrint(kTraceLinkReset, " AutoNegAdvertisedFlowControl = 0x%X\n", s->Word3);
    KorDebugPrint(kTraceLinkReset, " AutoNegAdvertisedSpeedDuplex = 0x%X\n", s->Word2);
    KorDebugPrint(kTraceLinkReset, " ForcedSpeedDuplex            = 0x%X\n", s->Word4);
    KorDebugPrint(kTraceLinkReset, " LoopbackMode                 = 0x%X\n", _KorTremixLoopbackField(s));
}

}  // namespace

// Gives the shared code's own status, to be compared with GEMLO_STATUS_SUCCESS and not with
// KOR_SUCCESS. It prepares nothing, so the PHY parameters must have been read before.
int32_t _KorTremixPhyRead(KOR_TREMIX_ADAPTER_INTERFACE* context, uint32_t reg, uint16_t* value) {
    return gemlo_read_phy_reg(&context->Hw, reg, value);
}

int32_t _KorTremixPhyWrite(KOR_TREMIX_ADAPTER_INTERFACE* context, uint32_t reg, uint16_t value) {
    return gemlo_write_phy_reg(&context->Hw, reg, value);
}

// The record is a KOR_LINK_STATE passed as words. It must have room for the whole structure, as
// its Size field is not checked.
KOR_STATUS _KorTremixGetLinkState(KOR_ADAPTER_HANDLE handle, uint32_t* record) {
    if (record == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    if (!_KorTremixResolve(handle, &adapter, &context)) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    return _KorTremixGetLinkStateOf(adapter, context, reinterpret_cast<KOR_LINK_STATE*>(record));
}

// Takes the settings, sets or clears the loopback, sets up the link unless a loopback was asked
// for, and reports the resulting state. Both pointers may be null: without settings the current
// ones are used, and without a state a temporary one is filled.
KOR_STATUS _KorTremixResetLink(KOR_ADAPTER_HANDLE handle, void* settingsIn, void* stateOut) {
    KorDebugPrint(kTraceLinkReset, "Entering _KorTremixResetLink ....\n");
    KorAdapter* adapter = nullptr;
    KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
    KOR_LINK_STATE* temporary = static_cast<KOR_LINK_STATE*>(KOR_ALLOCATE(sizeof(KOR_LINK_STATE)));
    KOR_LINK_SETTINGS* settings = static_cast<KOR_LINK_SETTINGS*>(KOR_ALLOCATE(sizeof(KOR_LINK_SETTINGS)));
    // The handle is resolved only when both buffers exist, so either buffer may be null on this
    // path. A failed allocation is also reported as an invalid handle.
    if (temporary == nullptr || settings == nullptr || !_KorTremixResolve(handle, &adapter, &context)) {
        KorDebugPrint(kTraceLinkReset, "KorTremix failed because parameters were invalid\n");
        KOR_FREE(temporary);
        KOR_FREE(settings);
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    memset(temporary, 0, sizeof(*temporary));
    temporary->Size = sizeof(KOR_LINK_STATE);
    KOR_LINK_SETTINGS* caller = static_cast<KOR_LINK_SETTINGS*>(settingsIn);
    if (caller != nullptr) {
        // The work is done on a copy. The adapter keeps the copy as _KorTremixApplyLinkSettings
        // left it, while in the caller's structure only the loopback field is written, further
        // down.
        memcpy(settings, caller, sizeof(*settings));
        _KorTremixApplyLinkSettings(settings, &context->Hw);
        memcpy(&adapter->LinkSettings, settings, sizeof(*settings));
        _LogSettings(settings);
    } else if (KorGetLinkSettings(handle, settings) != KOR_SUCCESS) {
        // Falls back to the settings last stored in the adapter. Settings found this way are not
        // applied to the hardware structure again.
        memcpy(settings, &adapter->LinkSettings, sizeof(*settings));
    }
    KOR_STATUS status = KOR_SUCCESS;
    uint32_t loopback = _KorTremixLoopbackField(settings);
    // Turning loopback off must be followed by a normal link set-up, so the local value is
    // switched to "as is" to enter the next block. The settings copy still says off.
    if (loopback == KOR_TREMIX_LOOPBACK_OFF) {
        (void)_KorTremixSetupLoopback(adapter, settings);
        loopback = KOR_TREMIX_LOOPBACK_AS_IS;
    } else if (loopback != KOR_TREMIX_LOOPBACK_AS_IS) {
        // With a real loopback kind gemlo_setup_link is not called here, as it could undo what was
        // just set. External loopback may itself ask for a link reset, which it does with the "as
        // is" kind.
        status = _KorTremixSetupLoopback(adapter, settings) ? KOR_SUCCESS : KOR_INVALID_ADAPTER_HANDLE;
    }
    if (loopback == KOR_TREMIX_LOOPBACK_AS_IS) {
        uint32_t index = 0;
        const bool pushed = KorPushDebugPrintMask(kTraceLinkReset, 0, &index, false) == KOR_SUCCESS;
        const int32_t setup = gemlo_setup_link(&context->Hw);
        if (pushed) {
            // Popped under the quiet mask the push made (0): see _KorTremixSetupLoopback.
            KorRestoreDebugPrintMask(0, index);
        }
        if (setup != GEMLO_STATUS_SUCCESS) {
            KorDebugPrint(kTraceLinkReset, "gemlo_setup_link failed\n");
            // Only recorded: the steps below and the state query still run after a failed set-up.
            status = KOR_INVALID_ADAPTER_HANDLE;
        } else {
            KorDebugPrint(kTraceLinkReset, "gemlo_setup_link success\n");
        }
        if (adapter->MacType == 53) {
            KorDebugPrint(kTraceLinkReset, "Reset Link: GQHB disabling K1\n");
            _DisableK1(context);
        }
        if (adapter->MacType == 63 || adapter->MacType == 64) {
            KorDebugPrint(kTraceLinkReset, "Reset Link: Disabling SmartSpeed functionality.\n");
            uint16_t value = 0;
            // The write depends on a good read, so the other bits of register 16 are not replaced
            // by a made-up value.
            if (_KorTremixPhyRead(context, 16, &value) == GEMLO_STATUS_SUCCESS) {
                (void)_KorTremixPhyWrite(context, 16, (uint16_t)(value & ~(1u << 7)));
            }
        }
        // "Leave as is" is stored back as "no loopback".
        _KorTremixSetLoopbackField(&adapter->LinkSettings, KOR_TREMIX_LOOPBACK_OFF);
        if (caller != nullptr) {
            _KorTremixSetLoopbackField(caller, KOR_TREMIX_LOOPBACK_OFF);
        }
    } else if (caller != nullptr) {
        // The set-up may have changed the kind (an invalid one is cleared to 0).
        _KorTremixSetLoopbackField(caller, _KorTremixLoopbackField(settings));
        _KorTremixSetLoopbackField(&adapter->LinkSettings, _KorTremixLoopbackField(settings));
    }
    KorDebugPrint(kTraceLinkReset, "Calling KorGetLinkState\n");
    KOR_LINK_STATE* state = stateOut != nullptr ? static_cast<KOR_LINK_STATE*>(stateOut) : temporary;
    (void)_KorTremixGetLinkStateOf(adapter, context, state);
    // A missing link outranks the set-up result: a failed set-up with the link down gives
    // KOR_ADAPTER_HAS_NO_LINK, and its own status is seen only with the link up.
    const KOR_STATUS result = state->LinkUp != 0 ? status : KOR_ADAPTER_HAS_NO_LINK;
    if (adapter->MacType == 69) {
        KorDelayMilliseconds(100);
    }
    KOR_FREE(temporary);
    KOR_FREE(settings);
    return result;
}

// Fills only the link and PHY entries of the table and leaves the others as they are. The line
// loopback routine is defined with the loopback code.
void _KorTremixInstallLinkStateOperations(KorAdapter* /*adapter*/, KOR_ADAPTER_OPERATIONS& ops) {
    ops.GetLinkState = _KorTremixGetLinkState;
    ops.ResetLink = _KorTremixResetLink;
    ops.GetPhyAddress = _KorTremixGetPhyAddress;
    ops.GetPhyId = _KorTremixGetPhyId;
    ops.ReadPhyRegister16 = _KorTremixReadPhyRegister16;
    ops.WritePhyRegister16 = _KorTremixWritePhyRegister16;
    ops.ReadPhyRegister16Ex = _KorTremixReadPhyRegister16Ex;
    ops.WritePhyRegister16Ex = _KorTremixWritePhyRegister16Ex;
    ops.SetLineLoopback = _KorTremixSetLineLoopback;
}
