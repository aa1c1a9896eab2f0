// The cable test of the simulated 10-gigabit copper PHY.
#include "model/parvox/parvox_cable.h"

namespace hostsim::parvox {

namespace {

constexpr uint32_t kTnxPhyId = 0x00A19410;
constexpr uint32_t kVendor = 30;
constexpr uint32_t kRegControl = 0;
constexpr uint32_t kRegVerdicts = 17;
constexpr uint32_t kRegFirstLength = 18;
constexpr uint16_t kStart = 0x1000;
constexpr uint16_t kFault = 0x2;
constexpr uint16_t kShort = 0x1;
constexpr uint32_t kDecimetresPerMetre = 10;
constexpr uint64_t kNsPerMs = 1000000;

constexpr uint16_t kOpStartCableTest = 0x0624;
constexpr uint16_t kOpCableTestResult = 0x0625;
constexpr uint8_t kStateDone = 1;
constexpr uint8_t kStateNotStarted = 2;
constexpr uint8_t kStateRunning = 3;
constexpr uint8_t kCodeOkay = 1;
constexpr uint8_t kCodeOpen = 2;
constexpr uint8_t kCodeIntraShort = 3;
constexpr uint8_t kCodeInterShort = 4;
constexpr size_t kStateByte = 16;
constexpr size_t kCodesByte = 17;
constexpr size_t kLengthsByte = 21;

}  // namespace

bool PhyCableTest::servesPhy(uint32_t phyId) { return phyId == kTnxPhyId; }

// A pair the cable lacks looks open at 0 m, and a crossed pair gives the same echo as a short.
// Without a fault the distance is the cable's full length.
PhyCableTest::PairEcho PhyCableTest::echoOf(const wire::CableRecord& cable, uint32_t pair) {
    if (pair >= cable.pairs) {
        return {Echo::Open, 0};
    }
    const wire::CablePair& p = cable.pair[pair];
    if (p.fault == wire::PairFault::Open) {
        return {Echo::Open, p.atMetres};
    }
    if (p.fault == wire::PairFault::Short || p.fault == wire::PairFault::Crossed) {
        return {Echo::Short, p.atMetres};
    }
    return {Echo::None, cable.lengthMetres};
}

void PhyCableTest::begin(const CableView& view) {
    running_ = true;
    stuck_ = view.stuck;
    doneNs_ = view.nowNs + kParvoxTdrMeasureMs * kNsPerMs;
}

// The cable is measured at the start write and the results are kept, so a later change to it shows
// after the next start; answer withholds them until the test is done.
void PhyCableTest::observe(uint32_t device, uint32_t reg, uint16_t value, const CableView& view) {
    if (device != kVendor || reg != kRegControl || (value & kStart) == 0) {
        return;
    }
    begin(view);
    measure(view.cable);
}

uint16_t PhyCableTest::answer(uint32_t device, uint32_t reg, uint16_t stored, const CableView& view) {
    if (device != kVendor) {
        return stored;
    }
    if (reg == kRegControl) {
        // The start bit doubles as the busy flag: whatever value was stored, it reads set while
        // the test is busy and clear otherwise.
        return busy(view) ? (uint16_t)(stored | kStart) : (uint16_t)(stored & ~kStart);
    }
    // A 0 here can mean no result yet or no fault on any pair; the value alone does not tell
    // which.
    if (reg == kRegVerdicts) {
        return done(view) ? verdicts_ : 0;
    }
    if (reg >= kRegFirstLength && reg < kRegFirstLength + wire::kCablePairs) {
        return done(view) ? decimetres_[reg - kRegFirstLength] : 0;
    }
    return stored;
}

void PhyCableTest::measure(const wire::CableRecord& cable) {
    verdicts_ = 0;
    for (uint32_t i = 0; i < wire::kCablePairs; i++) {
        const PairEcho e = echoOf(cable, i);
        // Each pair has a nibble, pair 0 lowest: pair 1 open and pair 2 shorted, the rest without
        // fault, give 0x0320. A distance of 12 m is stored as 120.
        const uint16_t nibble = e.echo == Echo::None ? 0 : e.echo == Echo::Open ? kFault : (uint16_t)(kFault | kShort);
        verdicts_ |= (uint16_t)(nibble << (4 * i));
        decimetres_[i] = (uint16_t)(e.metres * kDecimetresPerMetre);
    }
}

bool FirmwareCableTest::handles(uint16_t opcode) { return opcode == kOpStartCableTest || opcode == kOpCableTestResult; }

// A start fixes the codes and lengths that later queries report. Any opcode other than start is
// treated as a query, so handles has to be asked first.
uint16_t FirmwareCableTest::execute(admin::Descriptor& d, const wire::CableRecord& cable, bool stuck) {
    if (d.opcode() == kOpStartCableTest) {
        started_ = true;
        // Progress is counted in queries, not in time: the first kFirmwareTdrBusyQueries of them
        // answer running and the next one carries the results. UINT32_MAX is not counted down, so
        // a stuck test stays running until another start.
        busyQueries_ = stuck ? UINT32_MAX : kFirmwareTdrBusyQueries;
        for (uint32_t i = 0; i < wire::kCablePairs; i++) {
            const wire::CablePair& p = cable.pair[i];
            uint32_t metres = cable.lengthMetres;
            uint8_t code = kCodeOkay;
            if (i >= cable.pairs) {
                code = kCodeOpen;
                metres = 0;
            } else if (p.fault == wire::PairFault::Open) {
                code = kCodeOpen;
                metres = p.atMetres;
            } else if (p.fault == wire::PairFault::Short) {
                code = kCodeIntraShort;
                metres = p.atMetres;
            } else if (p.fault == wire::PairFault::Crossed) {
                code = kCodeInterShort;
                metres = p.atMetres;
            }
            codes_[i] = code;
            // The length field is one byte, so 300 m is reported as 255 instead of wrapping to 44.
            metres_[i] = (uint8_t)(metres > 0xFF ? 0xFF : metres);
        }
        return admin::kRcOk;
    }
    // The command itself still succeeds; the state byte is what tells the host that no test was
    // started.
    if (!started_) {
        d.set8(kStateByte, kStateNotStarted);
        return admin::kRcOk;
    }
    if (busyQueries_ > 0) {
        if (busyQueries_ != UINT32_MAX) {
            --busyQueries_;
        }
        d.set8(kStateByte, kStateRunning);
        return admin::kRcOk;
    }
    // Results stay available to repeated queries until the next start. Pair 2 open at 40 m puts 2
    // in byte 19 and 40 in byte 23.
    d.set8(kStateByte, kStateDone);
    for (uint32_t i = 0; i < wire::kCablePairs; i++) {
        d.set8(kCodesByte + i, codes_[i]);
        d.set8(kLengthsByte + i, metres_[i]);
    }
    return admin::kRcOk;
}

}  // namespace hostsim::parvox
