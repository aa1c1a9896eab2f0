// Dispatchers of the private operation table and the VF object.
#include "kor_private_ops.h"
#include "test_ops_logic_fixture.h"

namespace {

using kor_ops_test::AdapterTest;

class PrivateOpsTest : public AdapterTest {};

uint32_t g_lastQueue;
KOR_STATUS EnableQueue(KOR_ADAPTER_HANDLE, uint32_t queue, uint32_t) {
    g_lastQueue = queue;
    return KOR_SUCCESS;
}
KOR_STATUS PrivateValue52(uint32_t* value) {
    *value = 52;
    return KOR_SUCCESS;
}
KOR_STATUS VfQueue(KOR_VF_OBJECT* vf, uint32_t* queue) {
    *queue = vf->ModuleData != nullptr ? 3 : 0;
    return KOR_SUCCESS;
}
KOR_STATUS VfInit(KOR_ADAPTER_HANDLE, uint32_t vfNumber, KOR_VF_OBJECT** vf, uint32_t) {
    (*vf)->ModuleData = reinterpret_cast<void*>((uintptr_t)(vfNumber + 1));
    return KOR_SUCCESS;
}

TEST_F(PrivateOpsTest, HandleSlotsCheckTheHandleAndAnswerNotImplementedWhenEmpty) {
    uint8_t message[4] = {};
    uint16_t length = 4;
    EXPECT_EQ(_KorEnableQueue(handle, 2, KOR_QUEUE_KIND_RECEIVE), 0xC86A0003u);
    EXPECT_EQ(_KorEnableQueue(kor_ops_test::StrayHandle(), 2, 0), 0xC86A2001u);
    EXPECT_EQ(_KorPfReceiveMessageFromVf(handle, nullptr, &length), 0xC86A2001u);
    EXPECT_EQ(_KorPfSendMessageToVf(handle, 1, message, 4), 0xC86A0003u);
    adapter->PrivateOperations->EnableQueue = EnableQueue;
    EXPECT_EQ(_KorEnableQueue(handle, 2, KOR_QUEUE_KIND_RECEIVE), KOR_SUCCESS);
    EXPECT_EQ(g_lastQueue, 2u);

    uint32_t value = 0;
    EXPECT_EQ(_KorGetPrivateValue(handle, &value), 0xC86A0003u);
    adapter->PrivateOperations->GetPrivateValue = PrivateValue52;
    EXPECT_EQ(_KorGetPrivateValue(handle, &value), KOR_SUCCESS);
    EXPECT_EQ(value, 52u);
    EXPECT_EQ(_KorPreserveFeatureConfig(handle, nullptr, 0, nullptr), 0xC86A0003u);
}

TEST_F(PrivateOpsTest, VfObjectIsHandedOutEvenWhenTheParentIsInvalid) {
    KOR_VF_OBJECT* vf = nullptr;
    EXPECT_EQ(_KorVfInitializeAdapter(kor_ops_test::StrayHandle(), 0, &vf, 0), 0xC86A2001u);
    ASSERT_NE(vf, nullptr);
    EXPECT_EQ(vf->Parent, kor_ops_test::StrayHandle());
    _KorFreeVfObject(vf);

    vf = nullptr;
    EXPECT_EQ(_KorVfInitializeAdapter(handle, 0, &vf, 0), 0xC86A0003u);  // empty slot
    ASSERT_NE(vf, nullptr);
    _KorFreeVfObject(vf);

    adapter->PrivateOperations->VfInitializeAdapter = VfInit;
    adapter->PrivateOperations->VfGetCurrentTxQueue = VfQueue;
    vf = nullptr;
    ASSERT_EQ(_KorVfInitializeAdapter(handle, 4, &vf, 0), KOR_SUCCESS);
    EXPECT_EQ(vf->Parent, handle);
    uint32_t queue = 0;
    // VF slots reach the parent's table through the object.
    EXPECT_EQ(_KorVfGetCurrentTxQueue(vf, &queue), KOR_SUCCESS);
    EXPECT_EQ(queue, 3u);
    EXPECT_EQ(_KorVfGetCurrentRxQueue(vf, &queue), 0xC86A0003u);
    const uint8_t message[2] = {};
    EXPECT_EQ(_KorVfSendMessageToPf(vf, message, 2), 0xC86A0003u);  // no module fills it
    EXPECT_EQ(_KorVfSendMessageToPf(vf, nullptr, 2), 0xC86A2001u);
    EXPECT_EQ(_KorVfReleaseAdapter(vf), 0xC86A0003u);
    _KorFreeVfObject(vf);
    EXPECT_EQ(_KorVfGetCurrentTxQueue(nullptr, &queue), 0xC86A2001u);
}

KOR_STATUS ModulePageNotImplemented(KOR_ADAPTER_HANDLE, const uint8_t*, uint32_t, uint32_t) { return 0xC86A0003; }
KOR_STATUS ModulePageFails(KOR_ADAPTER_HANDLE, const uint8_t*, uint32_t, uint32_t) { return 0xC86A2051; }
uint32_t g_genericPages;
KOR_STATUS GenericPage(KOR_ADAPTER_HANDLE, const uint8_t*, uint32_t, uint32_t) {
    ++g_genericPages;
    return KOR_SUCCESS;
}

TEST_F(PrivateOpsTest, PhyFlashPageFallsBackToTheGenericWriter) {
    const uint8_t page[8] = {};
    g_genericPages = 0;
    EXPECT_EQ(_KorWriteExternalPhyFlashPage(handle, page, 8, 0), 0xC86A0003u);  // no writer at all
    _KorSetGenericPhyFlashPageWriter(GenericPage);
    EXPECT_EQ(_KorWriteExternalPhyFlashPage(handle, page, 8, 0), KOR_SUCCESS);
    adapter->PrivateOperations->WriteExternalPhyFlashPage = ModulePageNotImplemented;
    EXPECT_EQ(_KorWriteExternalPhyFlashPage(handle, page, 8, 0), KOR_SUCCESS);
    EXPECT_EQ(g_genericPages, 2u);
    adapter->PrivateOperations->WriteExternalPhyFlashPage = ModulePageFails;
    EXPECT_EQ(_KorWriteExternalPhyFlashPage(handle, page, 8, 0), 0xC86A2051u);
    EXPECT_EQ(g_genericPages, 2u);
    _KorSetGenericPhyFlashPageWriter(nullptr);
}

}  // namespace
