// The serial-link cable quality of the 10-gigabit family: the signal-to-noise estimate turned
// into a quality on the scale of the link's physical layer.
#include "parvox_diag_cable_serial.h"

#include "brun_diagnostics.h"
#include "brun_serial_link_snr.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "parvox_i.h"
#include "shared/parvox_api.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;

// The physical layers the method serves, and those of each scale.
constexpr uint64_t kSerialLayers = 0x2878;
constexpr uint64_t kDirectAttachLayers = 0x2808;  // direct attach, active cable, KR
constexpr uint64_t kOpticalLayers = 0x0070;       // LR, LRM, SR

// The ratio (dB) above which each quality 5, 4, 3, 2, 1 is given; below the last: 0.
constexpr double kDirectAttachSteps[] = {19.0, 17.5, 16.0, 15.0, 14.0};
constexpr double kOpticalSteps[] = {21.0, 19.5, 18.0, 17.0, 16.0};
constexpr int32_t kBestQuality = 5;

uint64_t _PhysicalLayer(BRUN_ADAPTER_NODE* node) {
    KOR_PARVOX_ADAPTER_INTERFACE* context = _KorParvoxGetContext(BrunGetAdapterHandle(node));
    return context == nullptr ? 0 : parvox_get_supported_physical_layer(&context->Hw);
}

int32_t _QualityOf(double db, const double (&steps)[5]) {
    for (uint32_t i = 0; i < 5; i++) {
        if (db > steps[i]) {
            return kBestQuality - (int32_t)i;
        }
    }
    return 0;
}

}  // namespace

bool _BrunParvoxSerialLinkCableTestServes(BRUN_ADAPTER_NODE* node) {
    return (_PhysicalLayer(node) & kSerialLayers) != 0;
}

KOR_STATUS _BrunParvoxGetCableQualitySerialLink(BRUN_ADAPTER_NODE* node, int32_t* quality,
                                                BRUN_CABLE_DETAILS* details) {
    KorDebugPrint(kDebug, "Entering function _BrunParvoxGetCableQualitySerialLink ...\n");
    if (node == nullptr || quality == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    double db = 0;
    const KOR_STATUS status = IeeeGetSerialLinkSnr(node, &db);
    if (status != KOR_SUCCESS) {
        return status;
    }
    if (details != nullptr) {
        details->Status = BRUN_CABLE_SERIAL_LINK;
    }
    const uint64_t layer = _PhysicalLayer(node);
    if ((layer & kDirectAttachLayers) != 0) {
        *quality = _QualityOf(db, kDirectAttachSteps);
    } else if ((layer & kOpticalLayers) != 0) {
        *quality = _QualityOf(db, kOpticalSteps);
    }
    return KOR_SUCCESS;
}
