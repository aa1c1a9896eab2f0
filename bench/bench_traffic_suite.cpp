// Runs the engine's traffic tests on one simulated gigabit function (gqai, device 0x1521;
// virtual time, the tool kernel driver, a loopback plug in its port): the lock-step test, its
// burst form, its management-tolerant form and the quick lock-step, each frame sent, received
// and compared. For each it prints the frames per CPU second and the ratio of its CPU time to
// a plain memcpy of the same frames measured in the same run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_gigabit_function.h"
#include "bench_open_release.h"
#include "brun.h"
#include "brun_diagnostics.h"
#include "tremix_i.h"

namespace {

constexpr uint32_t kFrameBytes = 1008;

nlohmann::json Function(uint8_t bus) { return bench::GigabitFunction(bus, {{"wire.loopback_plug", 1}}); }

enum class Form { LockStep, Burst, MngTolerant, Quick };

struct TrafficTest {
    const char* name;
    Form form;
    uint64_t frames;
};
const TrafficTest kTests[] = {
    {"lock-step", Form::LockStep, 20000},
    {"lock-step burst (3 a cycle)", Form::Burst, 30000},
    {"lock-step, management-tolerant", Form::MngTolerant, 20000},
    {"quick lock-step (random sizes)", Form::Quick, 20000},
};

KOR_STATUS Run(BRUN_ADAPTER_NODE* node, const TrafficTest& t) {
    BRUN_TXRX_PARAMETERS p = {};
    p.PacketsToSend = t.frames;
    p.PacketSize = kFrameBytes;
    p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
    p.ConfirmEveryTransmit = 1;
    p.VerifyReceiveData = 1;
    p.PacketVerifyPercentage = 100;
    (void)BrunResetStatistics(node);
    volatile uint32_t stop = 0;
    switch (t.form) {
    case Form::LockStep:
        return _BrunGenericTestTransmitAndReceiveLockStep(node, &p, node->MacAddress, 0, nullptr, &stop);
    case Form::Burst:
        p.BytesPerTransmit = 3 * kFrameBytes;
        return _BrunGenericTestTransmitAndReceiveLockStepEx(node, &p, node->MacAddress, 0, nullptr, &stop);
    case Form::MngTolerant:
        return _BrunGenericTestTransmitAndReceiveLockStepWithMngTolerance(node, &p, node->MacAddress, 0, nullptr,
                                                                          &stop);
    case Form::Quick:
        return _BrunQuickTestTransmitAndReceiveLockStep(node, (uint32_t)t.frames, 0, nullptr,
                                                        BRUN_FORMAT_DIAGNOSTIC_FRAME, node->MacAddress, &stop);
    }
    return KOR_INVALID_PARAMETER;
}

}  // namespace

int main() {
    // A folder of this run's own: runs from other trees never share its host.
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_traffic_suite.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return 1;
    }
    const std::string root = pattern;
    BRUN_ADAPTER_LIST list = nullptr;
    int rc = 1;
    BRUN_ADAPTER_NODE* node = bench::OpenGigabitNode(root, Function, &list);
    BRUN_TXRX_PARAMETERS start = {};
    if (node != nullptr && _BrunStartAdapterForTest(node, &start, nullptr, 1) == KOR_SUCCESS) {
        rc = 0;
        for (const TrafficTest& t : kTests) {
            const double cpu0 = bench::Now(CLOCK_PROCESS_CPUTIME_ID);
            const KOR_STATUS status = Run(node, t);
            const double cpu = bench::Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
            uint64_t checksum = 0;
            const double copy = bench::MemcpySeconds(t.frames, kFrameBytes, &checksum);
            const uint64_t verified = node->TestStatistics.DataVerifySuccesses;
            const uint64_t received = node->TestStatistics.PacketsReceived;
            printf("%s: %llu frames, status 0x%08x, %llu received, %llu verified\n", t.name,
                   (unsigned long long)node->TestStatistics.PacketsSent, status, (unsigned long long)received,
                   (unsigned long long)verified);
            printf("  CPU %.3f s, %.0f frames per CPU second; memcpy of as many frames CPU %.6f s (checksum "
                   "%llu); test / memcpy = %.0f\n",
                   cpu, (double)t.frames / cpu, copy, (unsigned long long)checksum, copy > 0 ? cpu / copy : 0.0);
            if (status != KOR_SUCCESS || received < t.frames) {
                rc = 1;
            }
        }
    }
    BrunFreeAdapterList(&list);
    bench::StopHost(KOR_TREMIX_MODULE_ID);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return rc;
}
