// The per-queue worker contexts and the workers that run on them. The OS layer runs a worker
// to its end inside the start call, so the workers of a test run one after the other.
#include <cstring>

#include "brun_diagnostics.h"
#include "kor_debug.h"

namespace {

constexpr uint32_t BRUN_WORKER_WAIT_MS = 50;

// The worker contexts are preceded by their count, so that freeing and summing know it.
struct BRUN_WORKER_CONTEXT_BLOCK {
    uint64_t Count;
    BRUN_WORKER_CONTEXT Contexts[1];
};

BRUN_WORKER_CONTEXT_BLOCK* _BrunContextBlock(const BRUN_ADAPTER_NODE* node) {
    if (node->WorkerContexts == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<BRUN_WORKER_CONTEXT_BLOCK*>(static_cast<uint8_t*>(node->WorkerContexts) -
                                                        offsetof(BRUN_WORKER_CONTEXT_BLOCK, Contexts));
}

}  // namespace

uint32_t _BrunGetWorkerContextCount(const BRUN_ADAPTER_NODE* node) {
    const BRUN_WORKER_CONTEXT_BLOCK* block = _BrunContextBlock(node);
    return block != nullptr ? (uint32_t)block->Count : 0;
}

BRUN_WORKER_RECORD* _BrunAllocateThreadContexts(BRUN_ADAPTER_NODE* node, KOR_MUTEX* mutex, uint32_t count) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Allocating %d thread contexts\n", count);
    BRUN_WORKER_RECORD* records = nullptr;
    bool failed = count == 0 || node->WorkerContexts != nullptr;
    if (!failed) {
        records = static_cast<BRUN_WORKER_RECORD*>(KOR_ALLOCATE(sizeof(BRUN_WORKER_RECORD) * count));
        const size_t blockSize =
            offsetof(BRUN_WORKER_CONTEXT_BLOCK, Contexts) + sizeof(BRUN_WORKER_CONTEXT) * (size_t)count;
        auto* block = static_cast<BRUN_WORKER_CONTEXT_BLOCK*>(KOR_ALLOCATE(blockSize));
        if (block != nullptr) {
            memset(block, 0, blockSize);
            block->Count = count;
            node->WorkerContexts = block->Contexts;
        }
        failed = records == nullptr || block == nullptr;
        if (records != nullptr) {
            memset(records, 0, sizeof(BRUN_WORKER_RECORD) * count);
        }
        for (uint32_t i = 0; !failed && i < count; i++) {
            BRUN_WORKER_CONTEXT& context = block->Contexts[i];
            const BRUN_PACKET_STEPS* steps = BrunGetPacketSteps();
            const uint32_t headersSize = steps != nullptr ? steps->PacketHeadersSize : 0;
            if (node->PacketHeaders != nullptr && headersSize != 0) {
                context.PacketHeaders = KOR_ALLOCATE(headersSize);
                failed = context.PacketHeaders == nullptr;
                if (!failed) {
                    memcpy(context.PacketHeaders, node->PacketHeaders, headersSize);
                }
            }
            context.TransmitBuffer = failed ? nullptr : static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
            context.ReceiveBuffer = failed ? nullptr : static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
            failed = failed || context.TransmitBuffer == nullptr || context.ReceiveBuffer == nullptr;
        }
        if (failed) {
            if (block != nullptr || records != nullptr) {
                _BrunFreeThreadContexts(node, records, count);
            }
            records = nullptr;
        }
    }
    KorInitializeMutex(mutex);
    return failed ? nullptr : records;
}

void _BrunFreeThreadContexts(BRUN_ADAPTER_NODE* node, BRUN_WORKER_RECORD* records, uint32_t /*count*/) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Freeing thread contexts\n");
    BRUN_WORKER_CONTEXT_BLOCK* block = _BrunContextBlock(node);
    if (block != nullptr) {
        for (uint64_t i = 0; i < block->Count; i++) {
            BRUN_WORKER_CONTEXT& context = block->Contexts[i];
            KOR_FREE(context.TransmitBuffer);
            KOR_FREE(context.ReceiveBuffer);
            KOR_FREE(context.PacketHeaders);
        }
        KOR_FREE(block);
        node->WorkerContexts = nullptr;
    }
    if (records != nullptr) {
        KOR_FREE(records);
    }
}

KOR_STATUS _BrunRunWorkers(KOR_THREAD_FUNCTION worker, BRUN_WORKER_RECORD* records, uint32_t count) {
    KorDebugPrint(BRUN_DEBUG_ENTRY, "Creating %d threads\n", count);
    for (uint32_t i = 0; i < count; i++) {
        (void)KorCreateThread(worker, &records[i], &records[i].Thread);
    }
    for (uint32_t i = 0; i < count; i++) {
        while (KorIsThreadRunning(&records[i].Thread)) {
            KorDelayMilliseconds(BRUN_WORKER_WAIT_MS);
            if (i >= 2) {
                _BrunSumThreadCounters(records[i].Node, count);
            }
        }
    }
    if (count != 0) {
        _BrunSumThreadCounters(records[0].Node, count);
    }
    return KOR_SUCCESS;
}

void _BrunSumThreadCounters(BRUN_ADAPTER_NODE* node, uint32_t count) {
    BRUN_TEST_STATISTICS& s = node->TestStatistics;
    // Workers run without contexts counted into the node itself: nothing to sum, nothing to
    // clear.
    if (node->WorkerContexts == nullptr) {
        return;
    }
    s.PacketsSent = 0;
    s.PacketsReceived = 0;
    s.DataVerifyErrors = 0;
    const uint32_t contexts = _BrunGetWorkerContextCount(node);
    const BRUN_WORKER_CONTEXT* c = static_cast<const BRUN_WORKER_CONTEXT*>(node->WorkerContexts);
    for (uint32_t i = 0; c != nullptr && i < count && i < contexts; i++) {
        s.PacketsSent += c[i].PacketsSent;
        s.PacketsReceived += c[i].PacketsReceived;
    }
}
