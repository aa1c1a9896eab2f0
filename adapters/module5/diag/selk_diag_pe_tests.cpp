// The 40-gigabit protocol-engine tests (selk_diag_pe_tests.h).
#include "selk_diag_pe_tests.h"

#include <cstring>

#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_ops_logic.h"
#include "kor_os.h"
#include "kor_os_pci.h"
#include "shared/pe/selk_pe_bringup.h"
#include "shared/pe/selk_pe_endpoints.h"

namespace {

constexpr uint32_t TRACE_ENTRY = 0x10000;
constexpr uint32_t TRACE_FAILURE = 0x2000200;
constexpr uint32_t ENDPOINTS = 2;
constexpr uint32_t MESSAGES = 5;
constexpr uint32_t PAYLOAD_BYTES = 1024;
constexpr uint32_t PAYLOAD_PATTERN = 1;  // pseudo-random bytes
constexpr uint32_t LOCAL_IP = 0xC0A80101;
constexpr uint32_t REMOTE_IP = 0xC0A80102;
// The two endpoints' ports: one function's port table holds a port once, so the endpoints
// take a port each and name the other's as their remote port.
constexpr uint16_t PORT = 1234;
constexpr uint16_t PEER_PORT = 1235;
// How long the loopback test waits for the completions it expects (in polls a millisecond
// apart): a placeholder bound, as no time is set for the engine.
constexpr uint32_t COMPLETION_POLLS = 100;
constexpr char PE_DISABLED[] = "Failed to initialize PE: Protocol Engine is disabled\n";

template <typename F>
BRUN_DIAGNOSTIC_SLOT _Slot(F function) {
    return reinterpret_cast<BRUN_DIAGNOSTIC_SLOT>(function);
}

KOR_STATUS _Fail(const char* message) {
    KorDebugPrint(TRACE_FAILURE, "%s", message);
    return BRUN_STATUS_KOR_INITIALIZE_FAILED;
}

// Everything the loopback test makes, so that one routine takes it all back.
struct LoopbackRun {
    KOR_SELK_IWARP_CONFIG Config[ENDPOINTS];
    KOR_SELK_IWARP_RESOURCES Resources[ENDPOINTS];
    bool ResourcesMade[ENDPOINTS];
    KOR_SELK_PE_STAG Stags[ENDPOINTS][MESSAGES];
    uint8_t* Payload[MESSAGES];
    uint8_t Mac[6];
};

// Waits for `count` completions on the endpoint; each must be a success of the expected kind
// with the work request id of its place in order.
bool _Completions(KOR_SELK_IWARP_RESOURCES* resources, uint32_t count, uint8_t opcode) {
    uint32_t seen = 0;
    for (uint32_t poll = 0; poll < COMPLETION_POLLS && seen < count; ++poll) {
        selkiw_cq_poll_info info = {};
        if (_KorSelkGetWorkQueueCompletion(resources, &info) != KOR_SUCCESS) {
            KorDelayMilliseconds(1);
            continue;
        }
        if (info.comp_status != SELKIW_COMPL_STATUS_SUCCESS || info.op_type != opcode || info.wr_id != seen) {
            return false;
        }
        ++seen;
    }
    return seen == count;
}

KOR_STATUS _TakeDown(KOR_ADAPTER_HANDLE handle, LoopbackRun* run, KOR_STATUS status) {
    for (uint32_t e = 0; e < ENDPOINTS; ++e) {
        for (uint32_t i = 0; i < MESSAGES; ++i) {
            if (run->Stags[e][i].region != nullptr) {
                _KorSelkFreePeSteeringTag(handle, &run->Stags[e][i]);
            }
        }
    }
    for (uint32_t i = 0; i < MESSAGES; ++i) {
        KOR_FREE(run->Payload[i]);
    }
    for (uint32_t e = ENDPOINTS; e-- > 0;) {
        if (run->ResourcesMade[e] && _KorSelkFreeIwarpResources(handle, &run->Resources[e]) != KOR_SUCCESS) {
            status = _Fail(e == 1 ? "Failed to free iWARP resources for queue #2\n"
                                  : "Failed to free iWARP resources for queue #1\n");
        }
    }
    if (_KorSelkReleaseProtocolEngine(handle) != KOR_SUCCESS) {
        status = _Fail("Failed to free PE\n");
    }
    KOR_FREE(run);
    return status;
}

}  // namespace

KOR_STATUS _BrunSelkPreconfiguredPeBasicTest(BRUN_ADAPTER_NODE* node) {
    KorDebugPrint(TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_ADAPTER_HANDLE handle = BrunGetAdapterHandle(node);
    if (handle == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    if (_KorSelkInitializeProtocolEngine(handle, 0, 1) != KOR_SUCCESS) {
        return _Fail(PE_DISABLED);
    }
    // A MAC address that cannot be read fails the test (and the engine goes down again).
    KOR_STATUS status = KorReadAdapterMacAddress(handle, node->MacAddress);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(TRACE_FAILURE, "Failed to read MAC address\n");
    } else if (_KorSelkManagePeArpTable(handle, node->MacAddress, 0) != KOR_SUCCESS) {
        status = _Fail(PE_DISABLED);
    } else if (_KorSelkManagePeArpTable(handle, nullptr, 0) != KOR_SUCCESS) {
        status = _Fail("Manage ARP Table failed to remove entry\n");
    }
    if (_KorSelkReleaseProtocolEngine(handle) != KOR_SUCCESS) {
        status = _Fail("Failed to free PE\n");
    }
    return status;
}

KOR_STATUS _BrunSelkPreconfiguredIwarpLoopbackTest(BRUN_ADAPTER_NODE* node) {
    KorDebugPrint(TRACE_ENTRY, "Entering %s\n", __func__);
    KOR_ADAPTER_HANDLE handle = BrunGetAdapterHandle(node);
    if (handle == nullptr) {
        return KOR_INVALID_ADAPTER_HANDLE;
    }
    LoopbackRun* run = static_cast<LoopbackRun*>(KOR_ALLOCATE(sizeof(LoopbackRun)));
    if (run == nullptr) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    memset(run, 0, sizeof(*run));
    const KOR_STATUS mac = KorReadAdapterMacAddress(handle, run->Mac);
    if (mac != KOR_SUCCESS) {
        KOR_FREE(run);
        return mac;
    }
    for (uint32_t e = 0; e < ENDPOINTS; ++e) {
        KOR_SELK_IWARP_CONFIG& c = run->Config[e];
        c.mac = run->Mac;
        c.arp_index = (uint16_t)(e + 1);
        c.local_ip = e == 0 ? LOCAL_IP : REMOTE_IP;
        c.remote_ip = e == 0 ? REMOTE_IP : LOCAL_IP;
        c.local_port = e == 0 ? PORT : PEER_PORT;
        c.remote_port = e == 0 ? PEER_PORT : PORT;
        c.qp_id = e + 1;
        c.cq_id = e + 1;
    }
    if (_KorSelkInitializeProtocolEngine(handle, 0, 1) != KOR_SUCCESS) {
        KOR_FREE(run);
        return _Fail(PE_DISABLED);
    }
    for (uint32_t e = 0; e < ENDPOINTS; ++e) {
        if (_KorSelkInitializeIwarpResources(handle, &run->Config[e], &run->Resources[e]) != KOR_SUCCESS) {
            // What the endpoint made before its failure is taken back with the rest.
            run->ResourcesMade[e] = true;
            return _TakeDown(handle, run,
                             _Fail(e == 0 ? "Failed to allocate iWARP resources for queue #1\n"
                                          : "Failed to allocate iWARP resources for queue #2\n"));
        }
        run->ResourcesMade[e] = true;
    }
    KOR_SELK_IWARP_RESOURCES* sender = &run->Resources[0];
    KOR_SELK_IWARP_RESOURCES* receiver = &run->Resources[1];
    for (uint32_t i = 0; i < MESSAGES; ++i) {
        run->Payload[i] = static_cast<uint8_t*>(KOR_ALLOCATE(PAYLOAD_BYTES));
        if (run->Payload[i] == nullptr) {
            return _TakeDown(handle, run, KOR_NOT_ENOUGH_SPACE);
        }
        memset(run->Payload[i], 0, PAYLOAD_BYTES);
    }
    // Each registration its own STag: indexes 1-5 for the sender's, 6-10 for the receiver's.
    for (uint32_t e = 0; e < ENDPOINTS; ++e) {
        for (uint32_t i = 0; i < MESSAGES; ++i) {
            KOR_SELK_PE_STAG* stag = &run->Stags[e][i];
            if (_KorSelkRegisterPeSteeringTag(handle, &run->Resources[e].pd, 1 + e * MESSAGES + i, PAYLOAD_BYTES, 0,
                                              stag) != KOR_SUCCESS) {
                return _TakeDown(handle, run,
                                 _Fail(e == 0 ? "Failed to allocate STag resources for queue #1\n"
                                              : "Failed to allocate STag resources for queue #2\n"));
            }
            if (e == 0) {
                _BrunFillPacketPayload(node, PAYLOAD_PATTERN, run->Payload[i], PAYLOAD_BYTES, nullptr, 0);
                KorUtoKMemcpy(stag->region, run->Payload[i], PAYLOAD_BYTES);
            }
        }
    }
    // Every receive is posted before the first send, so that each send finds its buffer.
    for (uint32_t i = 0; i < MESSAGES; ++i) {
        if (_KorSelkPostWorkRequestToIwarpReceiveQueue(&run->Stags[1][i], receiver, i) != KOR_SUCCESS) {
            return _TakeDown(handle, run, _Fail("Failed to post a receive\n"));
        }
    }
    for (uint32_t i = 0; i < MESSAGES; ++i) {
        if (_KorSelkPostWorkRequestToIwarpSendQueue(&run->Stags[0][i], sender, i) != KOR_SUCCESS) {
            return _TakeDown(handle, run, _Fail("Failed to post a send\n"));
        }
    }
    if (!_Completions(sender, MESSAGES, SELKIW_UK_OP_SEND) || !_Completions(receiver, MESSAGES, SELKIW_UK_OP_RECEIVE)) {
        return _TakeDown(handle, run, _Fail("A work request did not complete\n"));
    }
    uint8_t received[PAYLOAD_BYTES];
    for (uint32_t i = 0; i < MESSAGES; ++i) {
        KorKtoUMemcpy(received, run->Stags[1][i].region, PAYLOAD_BYTES);
        if (memcmp(received, run->Payload[i], PAYLOAD_BYTES) != 0) {
            return _TakeDown(handle, run, _Fail("Received payload differs from the one sent\n"));
        }
    }
    return _TakeDown(handle, run, KOR_SUCCESS);
}

void _BrunSelkInstallPeTests(BRUN_DIAGNOSTIC_FUNCTIONS& slots) {
    slots.BrunFuncPreconfiguredPeBasicTest = _Slot(_BrunSelkPreconfiguredPeBasicTest);
    slots.BrunFuncPreconfiguredIwarpLoopbackTest = _Slot(_BrunSelkPreconfiguredIwarpLoopbackTest);
}
