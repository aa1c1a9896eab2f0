// Sends 100,000 frames of 1,008 bytes through the MAC loopback of one simulated gigabit function
// (gqai, device 0x1521; virtual time, the tool kernel driver) with the family's MAC loopback
// slot, every frame verified, and prints the frames per CPU second and the ratio of that CPU
// time to a plain memcpy of the same bytes measured in the same run.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_gigabit_function.h"
#include "bench_open_release.h"
#include "brun.h"
#include "brun_diagnostics.h"
#include "tremix_i.h"

namespace {

constexpr uint64_t kFrames = 100000;
constexpr uint32_t kFrameBytes = 1008;

nlohmann::json Function(uint8_t bus) { return bench::GigabitFunction(bus, {{"partner_absent", 1}}); }

typedef KOR_STATUS (*LoopbackSlot)(BRUN_ADAPTER_NODE*, BRUN_TXRX_PARAMETERS*, KOR_LINK_SETTINGS*, uint16_t, void*,
                                   volatile uint32_t*);

}  // namespace

int main() {
    const std::string root = (std::filesystem::temp_directory_path() / "bench_gigabit_loopback").string();
    std::filesystem::create_directories(root);
    BRUN_ADAPTER_LIST list = nullptr;
    int rc = 1;
    BRUN_ADAPTER_NODE* node = bench::OpenGigabitNode(root, Function, &list);
    {
        const bool open = node != nullptr;
        const LoopbackSlot run =
            open ? reinterpret_cast<LoopbackSlot>(node->Diagnostics.BrunFuncTestMacLoopback) : nullptr;
        if (run == nullptr) {
            fprintf(stderr, "the adapter did not open for traffic or has no MAC loopback slot\n");
        } else {
            BRUN_TXRX_PARAMETERS p = {};
            p.PacketsToSend = kFrames;
            p.PacketSize = kFrameBytes;
            p.PacketFormat = BRUN_FORMAT_DIAGNOSTIC_FRAME;
            p.DiagTestMaxMissingPackets = 10;
            p.ConfirmEveryTransmit = 1;
            p.VerifyReceiveData = 1;
            p.PacketVerifyPercentage = 100;
            volatile uint32_t stop = 0;
            const double cpu0 = bench::Now(CLOCK_PROCESS_CPUTIME_ID);
            const double wall0 = bench::Now(CLOCK_MONOTONIC);
            const KOR_STATUS status = run(node, &p, nullptr, 0, nullptr, &stop);
            const double cpu = bench::Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
            const double wall = bench::Now(CLOCK_MONOTONIC) - wall0;
            uint64_t checksum = 0;
            const double copy = bench::MemcpySeconds(kFrames, kFrameBytes, &checksum);
            const uint64_t verified = node->TestStatistics.DataVerifySuccesses;
            printf("MAC loopback: %llu frames of %u bytes, status 0x%08x, %llu verified\n",
                   (unsigned long long)node->TestStatistics.PacketsSent, kFrameBytes, status,
                   (unsigned long long)verified);
            printf("  wall %.3f s, CPU %.3f s, %.0f frames per CPU second\n", wall, cpu, (double)kFrames / cpu);
            printf("  memcpy of the same bytes: CPU %.6f s (checksum %llu); loopback / memcpy = %.0f\n", copy,
                   (unsigned long long)checksum, copy > 0 ? cpu / copy : 0.0);
            rc = status == KOR_SUCCESS && verified == kFrames ? 0 : 1;
        }
    }
    BrunFreeAdapterList(&list);
    bench::StopHost(KOR_TREMIX_MODULE_ID);
    return rc;
}
