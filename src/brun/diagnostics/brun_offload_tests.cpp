// The offload tests of the engine that families install in their feature slots: transmit
// checksum insertion (each of the IPv4 header, TCP and UDP checksums left to the adapter and
// compared with the checksum computed here), receive checksum checking (frames with a good
// and then a broken IPv4 header checksum, judged by the family's receive slot), and the flash
// security check.
#include <cstring>

#include "brun_diagnostics.h"
#include "brun_packet_builder.h"
#include "kor_debug.h"
#include "kor_generic_services.h"
#include "kor_ops_logic.h"
#include "kor_status.h"

namespace {

constexpr uint32_t kModeIpv4Checksum = BRUN_OFFLOAD_IPV4_CHECKSUM;
constexpr uint32_t kModeTcpChecksum = BRUN_OFFLOAD_TCP_CHECKSUM;
constexpr uint32_t kModeUdpChecksum = BRUN_OFFLOAD_UDP_CHECKSUM;
constexpr int32_t kTagCtsL2 = (int32_t)BRUN_OFFLOAD_TAG_CTS_L2;
constexpr int32_t kTagCtsL3 = (int32_t)BRUN_OFFLOAD_TAG_CTS_L3;
constexpr int32_t kTagSia = (int32_t)BRUN_OFFLOAD_TAG_SIA;
constexpr uint32_t kRxStatusL4ChecksumError = 0x20;
constexpr uint32_t kRxStatusIpv4ChecksumError = 0x40;
// The adapter settings record's eighth 32-bit word: the bytes the CTS L3 tag adds to the TCP
// checksum's length.
constexpr uint32_t kCtsL3LengthWord = 7;
constexpr uint32_t kAdapterSettingsWords = 9;
constexpr uint32_t kFlashAccessOpen = 0;
constexpr uint32_t kFlashAccessNotSupported = 3;
// The module whose adapters keep their promiscuous setting through the receive checksum test.
constexpr uint32_t kModuleWithoutPromiscuousSetting = 7;
// The transmit flag word's bit that sends a frame's checksums as the frame holds them.
constexpr uint32_t kTransmitFlagChecksumAsBuilt = 0x10;

enum BRUN_CHECKSUM_KIND : uint8_t { BRUN_CHECKSUM_IPV4, BRUN_CHECKSUM_TCP, BRUN_CHECKSUM_UDP };

// One pass: its packet type for each tag variant (CTS L2, CTS L3, SIA, plain) and the mode bits
// it adds.
struct BRUN_CHECKSUM_PASS {
    const char* Line;
    BRUN_CHECKSUM_KIND Kind;
    uint64_t CtsL2Format, CtsL3Format, SiaFormat, PlainFormat;
    uint32_t Mode;
    bool CtsL3OnEquality;  // the CTS L3 packet only when EnableOffloads is exactly the tag
};

const BRUN_CHECKSUM_PASS kChecksumPasses[] = {
    {"Testing IPv4 TX checksum offload.\n", BRUN_CHECKSUM_IPV4, 0xFF2D0001, 0xFF2E0001, 0xFF2F0001, 0xFF1F0001, 0,
     true},
    {"Testing IPv4/TCP TX checksum offload.\n", BRUN_CHECKSUM_TCP, 0xFF130001, 0xFF140001, 0xFF150001, 0xFF060001,
     kModeTcpChecksum, false},
    {"Testing IPv4/UDP TX checksum offload.\n", BRUN_CHECKSUM_UDP, 0xFF300001, 0xFF320001, 0xFF330001, 0xFF080001,
     kModeUdpChecksum, false},
};

// The pass's packet format and the mode bits it adds for the record's tag variant.
uint64_t _BrunChecksumPassFormat(const BRUN_CHECKSUM_PASS& pass, int32_t offloads, uint32_t* mode) {
    if ((offloads & kTagCtsL2) != 0) {
        *mode |= (uint32_t)kTagCtsL2 | pass.Mode;
        return pass.CtsL2Format;
    }
    if (pass.CtsL3OnEquality ? offloads == kTagCtsL3 : (offloads & kTagCtsL3) != 0) {
        *mode |= (uint32_t)kTagCtsL3 | pass.Mode;
        return pass.CtsL3Format;
    }
    if (offloads == kTagSia) {
        *mode |= (uint32_t)kTagSia | pass.Mode;
        return pass.SiaFormat;
    }
    *mode |= pass.Mode;
    return pass.PlainFormat;
}

// The checksum the frame should carry and where: computed on the frame's host form.
uint16_t _BrunExpectedChecksum(BRUN_ADAPTER_NODE* node, const BRUN_CHECKSUM_PASS& pass, uint32_t mode, uint8_t* frame,
                               uint32_t length, uint32_t* position) {
    BRUN_PACKET_HEADERS* stack = BrunGetPacketHeaders(node);
    const uint32_t count = _BrunGetPacketHeaderCount(stack);
    (void)_BrunSwapHeadersToHostOrder(node, count, frame);
    uint16_t expected = 0;
    if (pass.Kind == BRUN_CHECKSUM_IPV4) {
        expected = _BrunCalculateIpv4HeaderChecksum(node, frame, position);
    } else if (pass.Kind == BRUN_CHECKSUM_TCP) {
        uint32_t tcpLength = length;
        if ((mode & (uint32_t)kTagCtsL3) != 0) {
            uint32_t settings[kAdapterSettingsWords] = {};
            (void)KorGetAdapterSettingsRecord(node->AdapterHandle, settings);
            tcpLength = settings[kCtsL3LengthWord] < length ? length - settings[kCtsL3LengthWord] : 0;
        }
        expected = _BrunCalculateTcpChecksum(node, frame, position, 0, tcpLength);
    } else {
        expected = _BrunCalculateUdpChecksum(node, frame, position, false);
    }
    (void)_BrunSwapHeadersToNetworkOrder(node, count, frame);
    return expected;
}

// Where the IPv4 header checksum of the frame just built lies (0: none).
uint32_t _BrunIpv4ChecksumPosition(BRUN_ADAPTER_NODE* node, uint8_t* frame) {
    const uint32_t count = _BrunGetPacketHeaderCount(BrunGetPacketHeaders(node));
    uint32_t position = 0;
    (void)_BrunSwapHeadersToHostOrder(node, count, frame);
    (void)_BrunCalculateIpv4HeaderChecksum(node, frame, &position);
    (void)_BrunSwapHeadersToNetworkOrder(node, count, frame);
    return position;
}

void _BrunLogChecksumFailure(const uint8_t* received, uint32_t position, uint16_t expected) {
    KorDebugPrint(BRUN_DEBUG_ERROR, "TX Checksum offload failure.\n");
    KorDebugPrint(BRUN_DEBUG_ERROR, "Checksum = 0x%02X%02X.  Expected checksum = 0x%04X.\n", received[position],
                  received[position + 1], expected);
}

KOR_STATUS _BrunChecksumPacket(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* p, const BRUN_CHECKSUM_PASS& pass,
                               uint32_t mode, uint8_t* tx, uint8_t* rx) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    const uint32_t length = _BrunBuildOffloadFrame(node, p, node->MacAddress, tx);
    if (length == 0) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "TX Checksum offload failure.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    uint32_t position = 0;
    const uint16_t expected = _BrunExpectedChecksum(node, pass, mode, tx, length, &position);
    if (position == 0 || position + 1 >= length) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "TX Checksum offload failure.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    if (pass.Kind == BRUN_CHECKSUM_IPV4) {
        tx[position] = tx[position + 1] = 0;
    }
    const uint32_t confirm = 1;
    KOR_STATUS status = _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), tx, length, &confirm);
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "No packet received in TX checksum offload test.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    memset(rx, 0, BRUN_PACKET_BUFFER_SIZE);
    uint32_t received = BRUN_PACKET_BUFFER_SIZE;
    uint32_t receiveStatus = 0;
    status =
        _BrunPollForAndReceivePacket(node, p, KorGetCurrentRxQueue(handle), rx, &received, nullptr, &receiveStatus);
    if (status == BRUN_STATUS_PACKET_NOT_RECEIVED || status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_ERROR, "No packet received in TX checksum offload test.\n");
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    if ((receiveStatus & (kRxStatusL4ChecksumError | kRxStatusIpv4ChecksumError)) != 0 || position + 1 >= received ||
        (uint16_t)(rx[position] << 8 | rx[position + 1]) != expected) {
        _BrunLogChecksumFailure(rx, position + 1 < received ? position : 0, expected);
        return BRUN_STATUS_PACKET_FAILED_VALIDATION;
    }
    return KOR_SUCCESS;
}

}  // namespace

void _BrunOffloadTestLinkSteps(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                               volatile uint32_t* stop) {
    (void)_BrunSetPreferredLoopbackMode(node, linkSettings);
    (void)_BrunPollForValidLinkState(node, stop, 0, p->IgnoreLinkStatus);
    (void)KorReadAdapterMacAddress(node->AdapterHandle, node->MacAddress);
}

void _BrunRestoreAfterOffloadTest(BRUN_ADAPTER_NODE* node) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    (void)KorSetTransmitUnit(handle, 0);
    (void)KorSetReceiveUnit(handle, 0);
    KOR_LINK_SETTINGS settings = {};
    (void)_BrunGetDefaultLinkSettings(node, &settings);
    BRUN_LINK_LOOPBACK_MODE(settings) = 0;
    (void)KorResetLink(handle, &settings, nullptr);
    (void)KorSetOffloadMode(handle, 0);
    (void)KorStopAdapter(handle);
}

// The common bring-up: reset (unless the record says not to), start, the preferred loopback,
// the link, the adapter's address and both units on.
void _BrunBringUpForOffloadTest(BRUN_ADAPTER_NODE* node, const BRUN_TXRX_PARAMETERS* p, KOR_LINK_SETTINGS* linkSettings,
                                volatile uint32_t* stop) {
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    if (!p->DontResetAdapter) {
        (void)KorResetAdapter(handle);
    }
    (void)KorStartAdapter(handle);
    _BrunOffloadTestLinkSteps(node, p, linkSettings, stop);
    (void)KorSetTransmitUnit(handle, 1);
    (void)KorSetReceiveUnit(handle, 1);
}

KOR_STATUS _BrunGenericTestTxChecksumOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                             KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    (void)KorSetTxDescriptorType(handle, 1);
    (void)KorSetRxDescriptorType(handle, 0);
    _BrunBringUpForOffloadTest(node, p, linkSettings, stop);
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    uint8_t* rx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (tx == nullptr || rx == nullptr) {
        KorDebugPrint(BRUN_DEBUG_FAILURE, "Can't allocate Tx or Rx packet buffer.\n");
        KOR_FREE(tx);
        KOR_FREE(rx);
        _BrunRestoreAfterOffloadTest(node);
        return BRUN_STATUS_NO_TRANSMIT_RESOURCE;
    }
    memset(tx, 0, BRUN_PACKET_BUFFER_SIZE);
    memset(rx, 0, BRUN_PACKET_BUFFER_SIZE);
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting TX checksum offload (checksum insertion) test.\n");
    uint32_t mode = kModeIpv4Checksum;
    KOR_STATUS status = KOR_SUCCESS;
    for (const BRUN_CHECKSUM_PASS& pass : kChecksumPasses) {
        (void)KorSetOffloadMode(handle, 0);
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "%s", pass.Line);
        p->PacketFormat = _BrunChecksumPassFormat(pass, p->EnableOffloads, &mode);
        (void)KorSetOffloadMode(handle, mode);
        node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
        for (uint64_t i = 0; i < p->PacketsToSend && status == KOR_SUCCESS; ++i) {
            if (stop != nullptr && *stop != 0) {
                break;
            }
            status = _BrunChecksumPacket(node, p, pass, mode, tx, rx);
        }
        if (status != KOR_SUCCESS) {
            break;
        }
    }
    _BrunRestoreAfterOffloadTest(node);
    KOR_FREE(tx);
    KOR_FREE(rx);
    return status;
}

KOR_STATUS _BrunGenericTestRxChecksumOffload(BRUN_ADAPTER_NODE* node, BRUN_TXRX_PARAMETERS* parameters,
                                             KOR_LINK_SETTINGS* linkSettings, volatile uint32_t* stop) {
    if (node == nullptr || parameters == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const KOR_ADAPTER_HANDLE handle = node->AdapterHandle;
    BRUN_TXRX_PARAMETERS* p = parameters;
    const uint32_t module = KorGetModuleId(handle);
    (void)KorSetRxDescriptorType(handle, 0);
    _BrunBringUpForOffloadTest(node, p, linkSettings, stop);
    KOR_STATUS status = KOR_SUCCESS;
    if (module != kModuleWithoutPromiscuousSetting) {
        status = KorSetPromiscuousMode(handle, 0);
        if (status != KOR_SUCCESS) {
            KorDebugPrint(BRUN_DEBUG_ERROR, "%s: Setting Promiscuous mode failed with error: 0x%08x - %s\n",
                          "_BrunGenericTestRxChecksumOffload", status, KorGetStatusCodeText(status));
        }
    }
    (void)KorDrainReceiveQueue(handle, KorGetCurrentRxQueue(handle));
    uint8_t* tx = static_cast<uint8_t*>(KOR_ALLOCATE(BRUN_PACKET_BUFFER_SIZE));
    if (tx == nullptr) {
        _BrunRestoreAfterOffloadTest(node);
        return KOR_NOT_ENOUGH_SPACE;
    }
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "Starting RX checksum offload test to see if valid/invalid checksums are "
                                       "identified correctly.\n");
    // From 0, so that the adapter programs the mode anew after its reset even when its record
    // still holds the same mode.
    (void)KorSetOffloadMode(handle, 0);
    (void)KorSetOffloadMode(handle, (uint32_t)p->EnableOffloads);
    node->TestState = BRUN_STATE_TRANSMIT_RECEIVE;
    if (p->PacketsToSend != 0) {
        status = KOR_SUCCESS;  // a failed promiscuous setting counts only when nothing is sent
    }
    const auto slot = reinterpret_cast<BRUN_RECEIVE_CHECKSUM_SLOT>(node->Diagnostics.BrunFuncReceiveAndCheckChecksum);
    uint32_t flags = 1;
    for (uint32_t pass = 0; pass < 2 && status == KOR_SUCCESS; ++pass) {
        for (uint64_t i = 0; i < p->PacketsToSend && status == KOR_SUCCESS; ++i) {
            if (stop != nullptr && *stop != 0) {
                break;
            }
            const uint32_t length = _BrunBuildTestFrame(node, p, node->MacAddress, 0, nullptr, tx);
            const uint32_t position = _BrunIpv4ChecksumPosition(node, tx);
            if (length == 0 || position == 0 || position + 1 >= length) {
                status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
                break;
            }
            if (pass == 1) {
                tx[position + 1] = (uint8_t)(tx[position + 1] + 1);
                flags |= kTransmitFlagChecksumAsBuilt;
            }
            status = _BrunSendOnePacket(node, p, KorGetCurrentTxQueue(handle), tx, length, &flags);
            if (status != KOR_SUCCESS) {
                break;
            }
            uint8_t good = 0;
            status = slot != nullptr ? slot(node, p, stop, &good) : KOR_SUCCESS;
            if (status == BRUN_STATUS_PACKET_NOT_RECEIVED) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "No packet received in IPV4 checksum test.\n");
            } else if (status == BRUN_STATUS_PACKET_FAILED_VALIDATION) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "IPv4 checksum test failed to set IPCS in RX descriptor.\n");
            } else if (status == KOR_SUCCESS && pass == 0 && good == 0) {
                KorDebugPrint(BRUN_DEBUG_ERROR, "IPv4 valid checksum set IPE bit in RX descriptor incorrectly.\n");
                status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
            } else if (status == KOR_SUCCESS && pass == 1 && good != 0) {
                KorDebugPrint(BRUN_DEBUG_ERROR,
                              "IPv4 invalid checksum test failed to set IPE bit in RX descriptor correctly.\n");
                status = BRUN_STATUS_PACKET_FAILED_VALIDATION;
            }
        }
    }
    _BrunRestoreAfterOffloadTest(node);
    KOR_FREE(tx);
    node->TestState = BRUN_STATE_IDLE;
    return status;
}

KOR_STATUS BrunGenericTestFlashSecurity(BRUN_ADAPTER_NODE* node) {
    KorDebugPrint(BRUN_DEBUG_PROGRESS, "BrunGenericTestFlashSecurity: Running FLASH security Test\n");
    if (node == nullptr) {
        return KOR_INVALID_PARAMETER;
    }
    const uint32_t mode = KorGetFlashAccessMode(node->AdapterHandle);
    if (mode == kFlashAccessOpen) {
        return KOR_SUCCESS;
    }
    return mode == kFlashAccessNotSupported ? BRUN_STATUS_TEST_NOT_SUPPORTED : BRUN_STATUS_FLASH_SECURITY_FAILED;
}
