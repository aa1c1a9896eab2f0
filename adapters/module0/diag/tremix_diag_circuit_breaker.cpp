// The gigabit circuit breaker's register test: the 36 rows of patterns through gqm's rule
// registers, the first mismatch named by its row.
#include "tremix_diag_circuit_breaker.h"

#include "brun_diagnostics.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "tremix_i.h"
#include "tremix_i_internal.h"

namespace {

constexpr uint32_t kFuses = 0x5B84;
constexpr uint32_t kFusePresent = 1u << 3;
constexpr uint32_t kGqmControl = 0xA000;
constexpr uint32_t kControlEnable = 0x3;
constexpr uint16_t kFpgaBoardDevice = 0xF0E0;
constexpr uint32_t kHubControl = 0x1000;  // entry 0 on the hubs, through the indirect window
constexpr uint32_t kP5 = 0x55555555;
constexpr uint32_t kPA = 0xAAAAAAAA;

// The first 18 rows write 0x55555555 and the last 18 repeat the same registers with 0xAAAAAAAA.
// The expected value is not always the written one under a mask: 0xA87C must read 0xB after
// 0xAAAAAAAA, although bit 0 was written as 0. That register has its own row because it differs
// from its neighbours: the row at 0xA800 covers 31 registers, up to 0xA878, and 0xA87C is the next
// one. 0xAC7C stands in the same way after the row at 0xAC00.
constexpr BRUN_TREMIX_REGISTER_PATTERN_TEST kPatternTable[] = {
    {0xA87C, kP5, 0x5, 1},         {0xAC7C, kP5, 0x5, 1},         {0xA040, kP5, 0x1001, 32},
    {0xA0C0, kP5, kP5, 31},        {0xA800, kP5, 0x1010155, 31},  {0xA8C0, kP5, kP5, 31},
    {0xA940, kP5, 0x15, 31},       {0xA9C0, kP5, kP5, 31},        {0xAA40, kP5, 0x55, 31},
    {0xAAC0, kP5, 0x15, 31},       {0xAB40, kP5, 0x555, 31},      {0xAC00, kP5, 0x1010155, 31},
    {0xACC0, kP5, kP5, 31},        {0xAD40, kP5, 0x15, 31},       {0xADC0, kP5, kP5, 31},
    {0xAE40, kP5, 0x55, 31},       {0xAEC0, kP5, 0x15, 31},       {0xAF40, kP5, 0x555, 31},
    {0xA87C, kPA, 0xB, 1},         {0xAC7C, kPA, 0xB, 1},         {0xA040, kPA, 0x2, 32},
    {0xA0C0, kPA, kPA, 31},        {0xA800, kPA, 0x202022A, 31},  {0xA8C0, kPA, kPA, 31},
    {0xA940, kPA, 0x8000002A, 31}, {0xA9C0, kPA, kPA, 31},        {0xAA40, kPA, 0xAA, 31},
    {0xAAC0, kPA, 0x2A, 31},       {0xAB40, kPA, 0xAAA, 31},      {0xAC00, kPA, 0x202022A, 31},
    {0xACC0, kPA, kPA, 31},        {0xAD40, kPA, 0x8000002A, 31}, {0xADC0, kPA, kPA, 31},
    {0xAE40, kPA, 0xAA, 31},       {0xAEC0, kPA, 0x2A, 31},       {0xAF40, kPA, 0xAAA, 31},
};

// A failed query gives 0, which differs from kFpgaBoardDevice, so the adapter is then treated as
// an ordinary one.
uint16_t _BrunTremixDeviceId(KOR_ADAPTER_HANDLE h) {
    KOR_VENDOR_INFORMATION ids = {};
    return KorGetVendorInformation(h, &ids) == KOR_SUCCESS ? ids.DeviceId : 0;
}

// The status is dropped and the value starts at 0, so a failed read that stores nothing looks like
// a missing fuse or a cleared enable bit.
uint32_t _BrunTremixCbRead(KOR_ADAPTER_HANDLE h, uint32_t offset) {
    uint32_t value = 0;
    (void)KorReadMacRegister32(h, offset, &value);
    return value;
}

}  // namespace

// On the hubs the answer comes from a probe: both enable bits are written, read back and then
// cleared, and both must have held, so a read-back of 0x1 counts as not enabled. The control
// register is left at 0 whatever it contained before. On gqm nothing is written, and the FPGA
// board is accepted without looking at the fuses.
bool _BrunTremixIsCircuitBreakerEnabled(KOR_ADAPTER_HANDLE h) {
    const KOR_MAC_TYPE mac = KorGetMacType(h);
    if (_KorTremixIsIn(mac, 50, 62)) {
        KorAdapter* adapter = nullptr;
        KOR_TREMIX_ADAPTER_INTERFACE* context = nullptr;
        if (!_KorTremixResolve(h, &adapter, &context)) {
            return false;
        }
        uint32_t value = 0;
        (void)_KorTremixWriteMacRegisterIndirect(adapter, kHubControl, kControlEnable);
        (void)_KorTremixReadMacRegisterIndirect(adapter, kHubControl, &value);
        (void)_KorTremixWriteMacRegisterIndirect(adapter, kHubControl, 0);
        return (value & kControlEnable) == kControlEnable;
    }
    if (mac == KOR_MAC_TYPE_GEMLO_GQM) {
        return _BrunTremixDeviceId(h) == kFpgaBoardDevice || (_BrunTremixCbRead(h, kFuses) & kFusePresent) != 0;
    }
    return false;
}

KOR_STATUS _BrunTremixTestCircuitBreakerRegisters(KOR_ADAPTER_HANDLE h) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Entering Gigabit gqm Circuit Breaker Register Test\n");
    uint32_t fuses = _BrunTremixCbRead(h, kFuses);
    const bool fpga = _BrunTremixDeviceId(h) == kFpgaBoardDevice;
    // The FPGA board is enabled here and its fuse bit is taken as set. On any other adapter the
    // test changes no control bits, so both enable bits must already be on when it is called.
    if (fpga) {
        (void)KorWriteMacRegister32(h, kGqmControl, _BrunTremixCbRead(h, kGqmControl) | kControlEnable);
        fuses |= kFusePresent;
    }
    KOR_STATUS result = BRUN_STATUS_REGISTER_TEST_FAILED;
    // The control register is read again after the write above, so an enable that did not hold
    // ends in the failure result before any pattern is written.
    const uint32_t control = _BrunTremixCbRead(h, kGqmControl);
    if ((control & kControlEnable) == kControlEnable && (fuses & kFusePresent) != 0) {
        result = KOR_SUCCESS;
        for (const BRUN_TREMIX_REGISTER_PATTERN_TEST& row : kPatternTable) {
            for (uint32_t i = 0; i < row.Count && result == KOR_SUCCESS; ++i) {
                const uint32_t at = row.Offset + 4 * i;
                uint32_t read = 0;
                const KOR_STATUS written = KorWriteMacRegister32(h, at, row.Write);
                // A failed write skips the read and becomes the status, and the message below then
                // shows the register as 0.
                const KOR_STATUS status = written == KOR_SUCCESS ? KorReadMacRegister32(h, at, &read) : written;
                // The message carries the row's first offset, not the failing register: a mismatch
                // at 0xA044, index 1 of the row at 0xA040, is printed as 0xA040.
                if (status != KOR_SUCCESS || read != row.Expected) {
                    KorDebugPrint(BRUN_DEBUG_ERROR,
                                  "Offset 0x%08x not expected value. Expected = 0x%08x, Register = 0x%08x\n",
                                  row.Offset, row.Expected, read);
                    result = BRUN_STATUS_REGISTER_TEST_FAILED;
                }
            }
            if (result != KOR_SUCCESS) {
                break;
            }
        }
    }
    // This runs after a failure too. Only the two enable bits are cleared, so a control value of
    // 0x13 becomes 0x10.
    if (fpga) {
        (void)KorWriteMacRegister32(h, kGqmControl, _BrunTremixCbRead(h, kGqmControl) & ~kControlEnable);
    }
    return result;
}
