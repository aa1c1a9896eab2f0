// The tests an adapter supports: a fixed list in base-driver mode, otherwise the family's
// list, with the generic loopback test added when the family lists a loopback of its own.
#include "brun_family_traits.h"
#include "brun_diagnostics.h"
#include "kor_debug.h"

namespace {

constexpr uint32_t BRUN_INIT_FLAG_NVM_ADMIN_QUEUE = 0x10000000;

typedef KOR_STATUS (*BRUN_SUPPORTED_TESTS_SLOT)(BRUN_ADAPTER_NODE* node, uint32_t* count, uint32_t* ids);

struct BRUN_ID_LIST {
    uint32_t* Ids;
    uint32_t Room;
    uint32_t Count;
    void Add(uint32_t id) {
        if (Count < Room) {
            Ids[Count++] = id;
        }
    }
};

void _BrunAddGenericLoopback(uint32_t* ids, uint32_t* count, uint32_t room) {
    if (*count < 1 || *count >= BRUN_SUPPORTED_TESTS_CAPACITY) {
        return;
    }
    bool loopback = false;
    for (uint32_t i = 0; i < *count; i++) {
        if (ids[i] == (uint32_t)BRUN_TEST_LOOPBACK) {
            return;
        }
        loopback = loopback || ids[i] == (uint32_t)BRUN_TEST_MAC_LOOPBACK ||
                   ids[i] == (uint32_t)BRUN_TEST_PHY_LOOPBACK || ids[i] == (uint32_t)BRUN_TEST_SWITCH_LOOPBACK;
    }
    if (loopback && *count < room) {
        ids[(*count)++] = BRUN_TEST_LOOPBACK;
    }
}

}  // namespace

KOR_STATUS BrunGetSupportedTests(BRUN_ADAPTER_NODE* node, uint32_t* count, uint32_t* ids, void* /*unused1*/,
                                 void* /*unused2*/) {
    if (node == nullptr || count == nullptr) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "ERROR: Invalid parameter.\n");
        return KOR_INVALID_PARAMETER;
    }
    if (ids == nullptr) {
        *count = BRUN_SUPPORTED_TESTS_CAPACITY;
        return KOR_NOT_ENOUGH_SPACE;
    }
    const uint32_t room = *count;
    if (KorIsDriverlessMode()) {
        // The module id stands in the upper half of the MAC type.
        const uint32_t module = KorGetMacType(node->AdapterHandle) >> 16;
        BRUN_ID_LIST list{ids, room, 0};
        if (!_BrunFamilyHasTrait(module, BRUN_FAMILY_TRAIT_BASE_DRIVER_TESTS_NEED_ADMIN_QUEUE_NVM) ||
            (node->InitFlags & BRUN_INIT_FLAG_NVM_ADMIN_QUEUE) != 0) {
            list.Add(BRUN_TEST_EEPROM);
            list.Add(BRUN_TEST_REGISTER);
        }
        if (!_BrunFamilyHasTrait(module, BRUN_FAMILY_TRAIT_NO_BASE_DRIVER_FIFO_TEST)) {
            list.Add(BRUN_TEST_FIFO);
        }
        *count = list.Count;
        return KOR_SUCCESS;
    }
    auto slot = reinterpret_cast<BRUN_SUPPORTED_TESTS_SLOT>(node->Diagnostics.BrunFuncGetSupportedTests);
    const KOR_STATUS status = slot != nullptr ? slot(node, count, ids) : KOR_NOT_IMPLEMENTED;
    if (status != KOR_SUCCESS) {
        KorDebugPrint(BRUN_DEBUG_PROGRESS, "ERROR: Failed to get supported tests.\n");
        return status;
    }
    // A family that counted more ids than the array holds has stored only what fits.
    if (*count > room) {
        *count = room;
    }
    _BrunAddGenericLoopback(ids, count, room);
    return KOR_SUCCESS;
}

uint32_t BrunIsTestSupported(BRUN_ADAPTER_NODE* node, BRUN_TEST_ID id) {
    uint32_t ids[BRUN_SUPPORTED_TESTS_CAPACITY] = {};
    uint32_t count = BRUN_SUPPORTED_TESTS_CAPACITY;
    (void)BrunGetSupportedTests(node, &count, ids, nullptr, nullptr);
    for (uint32_t i = 0; i < count && i < BRUN_SUPPORTED_TESTS_CAPACITY; i++) {
        if (ids[i] == (uint32_t)id) {
            return 1;
        }
    }
    return 0;
}
