// Generic services: the transmit-buffer pool, the CSR window guard, packets and descriptors.
#include "kor_generic_services.h"
#include "kor_os.h"
#include "test_ops_logic_fixture.h"

namespace {

using kor_ops_test::AdapterTest;

class TransmitPoolTest : public AdapterTest {
protected:
    // A pool of `count` items as the allocation leaves it (buffers are not needed here).
    void makePool(uint32_t count) {
        KorInitializeMutex(&adapter->TransmitPool.Mutex);
        adapter->TransmitPool.Items = KOR_ALLOCATE(count * sizeof(KOR_TRANSMIT_BUFFER_ITEM));
        ASSERT_NE(adapter->TransmitPool.Items, nullptr);
        adapter->TransmitPool.ItemCount = count;
    }
    void TearDown() override {
        KOR_FREE(adapter->TransmitPool.Items);
        adapter->TransmitPool.Items = nullptr;
        KorDestroyMutex(&adapter->TransmitPool.Mutex);
        AdapterTest::TearDown();
    }
};

TEST_F(TransmitPoolTest, FreeItemsAreHandedOutUntilNoneIsLeft) {
    makePool(3);
    EXPECT_EQ(KorGetFreeTransmitBuffer(adapter, 0), 0u);
    EXPECT_EQ(KorGetFreeTransmitBuffer(adapter, 0), 1u);
    EXPECT_EQ(KorGetFreeTransmitBuffer(adapter, 1), 2u);
    EXPECT_EQ(KorGetFreeTransmitBuffer(adapter, 0), KOR_NO_TRANSMIT_BUFFER);
    EXPECT_EQ(_KorCountFreeTransmitBuffers(adapter), 0u);

    uint32_t index = 1;
    ASSERT_EQ(KorReleaseTransmitBuffer(adapter, &index, 0), KOR_SUCCESS);
    EXPECT_EQ(index, KOR_NO_TRANSMIT_BUFFER);
    EXPECT_EQ(KorGetFreeTransmitBuffer(adapter, 2), 1u);
    const auto* items = static_cast<KOR_TRANSMIT_BUFFER_ITEM*>(adapter->TransmitPool.Items);
    EXPECT_EQ(items[1].Owner, 3u);
}

TEST_F(TransmitPoolTest, OnlyTheOwningQueueReleasesOrReferencesAnItem) {
    makePool(2);
    ASSERT_EQ(KorGetFreeTransmitBuffer(adapter, 4), 0u);
    uint32_t index = 0;
    EXPECT_EQ(KorReleaseTransmitBuffer(adapter, &index, 5), KOR_SUCCESS);
    EXPECT_EQ(index, 0u);  // not the owner: nothing changes
    EXPECT_EQ(KorAddTransmitBufferReference(adapter, 0, 5), 1u);
    EXPECT_EQ(KorAddTransmitBufferReference(adapter, 0, 4), KOR_SUCCESS);
    const auto* items = static_cast<KOR_TRANSMIT_BUFFER_ITEM*>(adapter->TransmitPool.Items);
    EXPECT_EQ(items[0].UseCount, 2u);
    ASSERT_EQ(KorReleaseTransmitBuffer(adapter, &index, 4), KOR_SUCCESS);
    EXPECT_EQ(items[0].Owner, 5u);  // still used once
    index = 0;
    ASSERT_EQ(KorReleaseTransmitBuffer(adapter, &index, 4), KOR_SUCCESS);
    EXPECT_EQ(items[0].Owner, 0u);
    index = 2;
    EXPECT_EQ(KorReleaseTransmitBuffer(adapter, &index, 4), 1u);
    EXPECT_EQ(KorAddTransmitBufferReference(adapter, 2, 4), 1u);

    ASSERT_EQ(KorGetFreeTransmitBuffer(adapter, 1), 1u);  // the search start moved on
    EXPECT_EQ(KorResetTransmitBuffers(adapter), KOR_SUCCESS);
    EXPECT_EQ(_KorCountFreeTransmitBuffers(adapter), 2u);
}

TEST_F(AdapterTest, EmptyPoolAndMisconfiguredCsrWindowAreRefused) {
    EXPECT_EQ(KorResetTransmitBuffers(adapter), 0xC86A2003u);
    EXPECT_EQ(KorGetFreeTransmitBuffer(adapter, 0), KOR_NO_TRANSMIT_BUFFER);
    // Allocation without DMA memory (no tool driver) keeps nothing.
    EXPECT_EQ(_KorAllocateTransmitBuffers(adapter, 4, 256, 16), 0xC86A2013u);
    EXPECT_EQ(adapter->TransmitPool.Items, nullptr);
    EXPECT_EQ(adapter->TransmitPool.ItemCount, 0u);

    uint32_t value = 0;
    adapter->CsrWindow.AddressDword = 0x3C;
    adapter->CsrWindow.EnableMask = 0x80000000;
    EXPECT_EQ(_KorReadMacRegisterViaPciConfig(handle, 0x10, &value), 1u);  // data dword 0
    EXPECT_EQ(_KorWriteMacRegisterViaPciConfig(handle, 0x10, 5), 1u);
}

TEST(PacketData, HeaderIsCopiedWithTheLengthAddedToItsThirdByte) {
    const uint8_t header[6] = {1, 2, 10, 4, 5, 6};
    uint8_t out[6] = {};
    ASSERT_EQ(KorCopyPacketData(header, 254, out), KOR_SUCCESS);
    EXPECT_EQ(out[2], (uint8_t)(10 + 254));
    EXPECT_EQ(out[5], 6);
    EXPECT_EQ(KorCopyPacketData(header, 255, out), 1u);
    EXPECT_EQ(KorCopyPacketData(header, 1, nullptr), 1u);
    EXPECT_EQ(_KorDescriptorSize(3), 16u);
    EXPECT_EQ(_KorDescriptorSize(4), 32u);
}

TEST_F(AdapterTest, ShadowRamImageCopyKeepsTheMacAddressWithoutOverwrite) {
    uint16_t image[6] = {0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
    uint16_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(_KorGenericWriteShadowRamImageToBuffer(handle, nullptr, 6, false, buffer, 4), 0xC86A200Bu);
    EXPECT_EQ(_KorGenericWriteShadowRamImageToBuffer(nullptr, image, 6, false, buffer, 4), 1u);
    ASSERT_EQ(_KorGenericWriteShadowRamImageToBuffer(handle, image, 6, false, buffer, 4), KOR_SUCCESS);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(buffer[3], 0xD);
    ASSERT_EQ(_KorGenericWriteShadowRamImageToBuffer(handle, image, 6, true, buffer, 4), KOR_SUCCESS);
    EXPECT_EQ(buffer[0], 0xA);
}

}  // namespace
