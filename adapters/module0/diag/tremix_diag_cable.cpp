// The choice of the gigabit cable-test methods: the first row that matches the adapter's MAC
// type or its PHY's shared-code type gives both slots.
#include "tremix_diag_cable.h"

#include <initializer_list>

#include "brun_cable_diagnostics.h"
#include "kor_adapter.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr KOR_MAC_TYPE kMacTypeWithoutTdr = 72;
constexpr KOR_MAC_TYPE kMacTypeM88Above = 68;     // the M88 page-7 check above it
constexpr KOR_MAC_TYPE kMacTypeFlat88EC022 = 40;  // the 88EC022 check at PHY registers 0xB0-0xB3

// The two members are installed as a pair, so a quality method stays with the TDR test chosen for
// the same hardware. A null member empties its slot.
struct CableMethods {
    BRUN_CABLE_QUALITY_SLOT Quality;
    BRUN_TDR_TEST_SLOT Test;
};

constexpr CableMethods kNone = {nullptr, nullptr};
constexpr CableMethods kM88Page7 = {_BrunM88Page7GetCableQuality, _BrunGenericTdrTest};
constexpr CableMethods kM88Own = {_BrunM88GetCableQuality, _BrunM88TdrTest};
constexpr CableMethods kPulseCapture = {_BrunPulseCaptureGetCableQuality, _BrunGenericTdrTest};
constexpr CableMethods k88EC022 = {_Brun88EC022GetCableQuality, _BrunGenericTdrTest};
constexpr CableMethods k88EC022Flat = {_Brun88EC022FlatGetCableQuality, _BrunGenericTdrTest};
constexpr CableMethods k88EC022Type8 = {_Brun88EC022GetCableQualityType8, _BrunGenericTdrTest};
constexpr CableMethods kPhy0154 = {_BrunPhy0154GetCableQuality, _BrunGenericTdrTest};
constexpr CableMethods kPhy004D = {_BrunPhy004DGetCableQuality, _BrunGenericTdrTest};
constexpr CableMethods kPhy7 = {_BrunPhy7GetCableQuality, _BrunPhy7TdrTest};

// The methods by PHY type, after the rows that look at the MAC type.
struct PhyTypeRow {
    gemlo_phy_type Type;
    CableMethods Methods;
};
// Each type is listed once, so the order of these rows has no effect. A type that is not listed
// ends in kNone.
constexpr PhyTypeRow kByPhyType[] = {
    {GEMLO_PHY_GQGG, k88EC022},  {GEMLO_PHY_YQB, k88EC022Type8}, {GEMLO_PHY_HUB_A, kPhy0154},
    {GEMLO_PHY_HUB_B, kPhy0154}, {GEMLO_PHY_HUB_C, kPhy0154},    {GEMLO_PHY_HUB_D, kPhy0154},
    {GEMLO_PHY_YQH, kPhy004D},   {GEMLO_PHY_YQF, kPhy7},
};

bool _IsOneOf(uint32_t value, std::initializer_list<uint32_t> list) {
    for (uint32_t candidate : list) {
        if (candidate == value) {
            return true;
        }
    }
    return false;
}

// The conditions overlap, so their order decides the result. Type 72 has to be ruled out first
// because it would also pass the test for types above 68. From 69 up, apart from 72, the PHY type
// plays no part, while 68 itself goes on to the PHY checks. A YQP PHY is matched before MAC types
// 7, 8 and 30 are.
CableMethods _ChooseCableMethods(KOR_MAC_TYPE mac, gemlo_phy_type phy) {
    if (mac == kMacTypeWithoutTdr) {
        return kNone;
    }
    if (mac > kMacTypeM88Above) {
        return kM88Page7;
    }
    if (phy == GEMLO_PHY_YQP || phy == GEMLO_PHY_YQP_THIRD) {
        return kPulseCapture;
    }
    if (_IsOneOf(mac, {7, 8, 30})) {
        return kM88Own;
    }
    // This has to come before the table, whose GEMLO_PHY_GQGG row would give MAC type 40 the
    // k88EC022 pair.
    if (phy == GEMLO_PHY_GQGG && mac == kMacTypeFlat88EC022) {
        return k88EC022Flat;
    }
    for (const PhyTypeRow& row : kByPhyType) {
        if (row.Type == phy) {
            return row.Methods;
        }
    }
    return kNone;
}

}  // namespace

// The node must not be null. Without a copper test or a shared-code context both slots keep what
// they held, whereas a kNone result overwrites both with null.
void _BrunTremixInstallCableTests(BRUN_ADAPTER_NODE* node, bool copperTested) {
    if (!copperTested) {
        return;
    }
    KOR_TREMIX_ADAPTER_INTERFACE* context = _KorTremixGetContext(node->AdapterHandle);
    if (context == nullptr) {
        return;
    }
    const CableMethods methods = _ChooseCableMethods(KorGetMacType(node->AdapterHandle), context->Hw.phy.type);
    // The slots share one generic function type, so a caller has to cast back to
    // BRUN_CABLE_QUALITY_SLOT or BRUN_TDR_TEST_SLOT before calling; a call through another type is
    // undefined.
    node->Diagnostics.BrunFuncGetCableQuality = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(methods.Quality);
    node->Diagnostics.BrunFuncTestTdr = reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(methods.Test);
}
