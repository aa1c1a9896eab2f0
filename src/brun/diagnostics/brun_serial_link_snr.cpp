// The signal-to-noise estimate of a 10-gigabit serial link through the receiver's analog
// blocks, and the logarithm it needs.
#include "brun_serial_link_snr.h"

#include "brun_diagnostics.h"
#include "brun_ieee_test_modes_10g40g.h"
#include "kor_adapter.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"

namespace {

constexpr uint32_t kDebug = BRUN_DEBUG_PROGRESS;

constexpr uint32_t kRegLinks = 0x42A4;
constexpr uint32_t kLinksSerial = 1u << 12;
constexpr uint32_t kMeasureMs = 4000;
constexpr uint32_t kNoiseHighMask = 0x3F;
constexpr uint8_t kSignalMask = 0x7F;
constexpr double kSignalScale = 5.0;
constexpr double kNoiseScale = 6.25;

// The set-up of the noise measurement, in order (block, register, value); the measurement
// starts with the last one.
struct AnalogWrite {
    uint32_t block;
    uint32_t reg;
    uint8_t value;
};
constexpr AnalogWrite kMeasureSetup[] = {
    {4, 0x80, 0xF0},
    {4, 0x82, 0x18},
    {IEEE_SNR_BLOCK, IEEE_SNR_REG_CONTROL, 0x89},
    {IEEE_SNR_BLOCK, 0x75, 0x10},
    {IEEE_SNR_BLOCK, 0x53, 0x11},
    {IEEE_SNR_BLOCK, 0x74, 0x05},
    {IEEE_SNR_BLOCK, IEEE_SNR_REG_CONTROL, IEEE_SNR_CONTROL_MEASURE},
};
// What the measurement leaves behind it.
constexpr AnalogWrite kMeasureRelease[] = {{IEEE_SNR_BLOCK, 0x53, 0x10}, {IEEE_SNR_BLOCK, IEEE_SNR_REG_CONTROL, 0}};

constexpr double kE = 2.718281828459045;
constexpr uint32_t kMaxScaleSteps = 800;
constexpr uint32_t kIntegralSteps = 100000;
constexpr double kNoLogarithm = -1e308;
constexpr double kNoIntegral = -1e37;

void _Write(KOR_ADAPTER_HANDLE h, const AnalogWrite& w) { (void)KorWriteAnalogRegister8(h, w.block, w.reg, w.value); }

uint8_t _Read(KOR_ADAPTER_HANDLE h, uint32_t block, uint32_t reg) {
    uint8_t value = 0;
    (void)KorReadAnalogRegister8(h, block, reg, &value);
    return value;
}

// The noise word of the receiver after its four-second measurement.
uint32_t _MeasureSerialNoise(KOR_ADAPTER_HANDLE h) {
    for (const AnalogWrite& w : kMeasureSetup) {
        _Write(h, w);
    }
    KorDelayMilliseconds(kMeasureMs);
    const uint32_t low = _Read(h, IEEE_SNR_BLOCK, IEEE_SNR_REG_NOISE_LOW);
    const uint32_t high = _Read(h, IEEE_SNR_BLOCK, IEEE_SNR_REG_NOISE_HIGH);
    for (const AnalogWrite& w : kMeasureRelease) {
        _Write(h, w);
    }
    return (high & kNoiseHighMask) * 256 + low;
}

}  // namespace

double IeeeLogIntegral(double x) {
    if (x <= 0) {
        return kNoIntegral;
    }
    const double step = (x - 1.0) / kIntegralSteps;
    double sum = 0;
    for (uint32_t i = 0; i < kIntegralSteps; i++) {
        sum += step / (1.0 + (i + 0.5) * step);
    }
    return sum;
}

double IeeeNaturalLog(double x) {
    if (x <= 0) {
        return kNoLogarithm;
    }
    double k = 0;
    for (uint32_t i = 0; i < kMaxScaleSteps && x > kE; i++) {
        x /= kE;
        k += 1;
    }
    for (uint32_t i = 0; i < kMaxScaleSteps && x < 1.0 / kE; i++) {
        x *= kE;
        k -= 1;
    }
    return k + IeeeLogIntegral(x);
}

double IeeeDecimalLog(double x) {
    if (x <= 0) {
        return kNoLogarithm;
    }
    return IeeeNaturalLog(x) / IeeeNaturalLog(10.0);
}

KOR_STATUS IeeeGetSerialLinkSnr(BRUN_ADAPTER_NODE* node, double* db) {
    KorDebugPrint(kDebug, "Entering %s\n", "IeeeGetSerialLinkSnr");
    if (node == nullptr || db == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE h = BrunGetAdapterHandle(node);
    const uint32_t interface = KorGetInterfaceType(h);
    KOR_LINK_STATE link = {};
    link.Size = sizeof(link);
    const bool up = KorGetLinkState(h, &link.Size) == KOR_SUCCESS && link.LinkUp != 0;
    uint32_t links = 0;
    const KOR_STATUS read = KorReadMacRegister32(h, kRegLinks, &links);
    if (read != KOR_SUCCESS) {
        return read;
    }
    const bool serial =
        interface == IEEE_INTERFACE_SFI || interface == IEEE_INTERFACE_XFI || (links & kLinksSerial) != 0;
    if (!up || !serial) {
        return KOR_ADAPTER_HAS_NO_LINK;
    }
    const uint32_t noise = _MeasureSerialNoise(h);
    const uint32_t signal = _Read(h, IEEE_SNR_BLOCK, IEEE_SNR_REG_SIGNAL) & kSignalMask;
    if (signal == 0 || noise == 0) {
        return KOR_INVALID_MAC_REGISTER;
    }
    const double amplitude = kSignalScale * signal;
    *db = 10.0 * IeeeDecimalLog(amplitude * amplitude / noise / kNoiseScale);
    KorDebugPrint(kDebug, "Serial link signal to noise: %d.%d dB\n", (int)*db, (int)(*db * 10) % 10);
    return KOR_SUCCESS;
}
