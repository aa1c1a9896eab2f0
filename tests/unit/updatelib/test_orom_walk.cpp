// The option-ROM chain walked in a fake adapter's flash: containers, EFI marks, images the
// walk cannot recognise, a length of 0, and the CIVD record's name length.
#include <gtest/gtest.h>

#include <memory>

#include "../zor/zor_fixtures.h"
#include "../zor/zor_flash_fixture.h"
#include "modules/vem_orom.h"

using namespace zortest;

namespace {

constexpr uint32_t kArea = 0x10000;

class OromWalk : public ZorFlashTest {
protected:
    void SetUp() override {
        openFlash(0x50001, 5, 0x40000, 0x1572);
        nvm.words[5] = 0x8010;
        flash.moduleStart = kArea;
        flash.moduleSize = 0x8000;
        node->AdapterHandle = handle;
        function.Node = node.get();
        device->CurrentFunction = &function;
        VemListInitialize(&device->OromModule.Components);
    }
    void TearDown() override {
        VemListRemoveAllItems(&device->OromModule.Components);
        ZorFlashTest::TearDown();
    }
    std::vector<uint32_t> Types() {
        std::vector<uint32_t> out;
        for (VEM_LIST_ITEM* i = VemListGetHead(&device->OromModule.Components); i; i = VemListGetNextItem(i))
            out.push_back(static_cast<VEM_OROM_COMPONENT*>(VemListGetItemData(i))->Type);
        return out;
    }
    std::unique_ptr<VEM_DEVICE> device = std::make_unique<VEM_DEVICE>();
    std::unique_ptr<BRUN_ADAPTER_NODE> node = std::make_unique<BRUN_ADAPTER_NODE>();
    VEM_FUNCTION function = {};
};

TEST_F(OromWalk, ClpContainerImagesCountFromTheAreaStart) {
    ImageSpec clp;
    clp.kind = Kind::Clp;
    clp.bytes = 8192;
    Bytes container = Image(clp);
    const Bytes pxe = Image(Kind::Pxe, 2048);
    std::copy(pxe.begin(), pxe.end(), container.begin() + 4096);
    Put32(container, 14, 4096);
    put(kArea, container);
    // An AArch64 driver whose byte 4 carries its machine type: still an EFI image.
    Bytes efi = Image(Kind::Plain, 1024);
    Put32(efi, 4, 0xAA64);
    put(kArea + 8192, efi);
    put(kArea + 8192 + 1024 + 1024, Civd(0x01020300, "1.2.3"));
    ASSERT_EQ(_VemGenInventoryOromOnDevice(device.get()), 0u);
    EXPECT_EQ(Types(), (std::vector<uint32_t>{2, 1, 7}));
    EXPECT_EQ(device->OromModule.Civd, 0x01020300u);
    uint32_t combo[ZOR_COMBO_LIST_SIZE] = {};
    ASSERT_EQ(VemGetImageTypeFromDevice(handle, combo), 0u);
    EXPECT_TRUE(_ZorIsTypeInList(2, combo) && _ZorIsTypeInList(1, combo) && _ZorIsTypeInList(7, combo));
}

TEST_F(OromWalk, UnrecognisedImageAndZeroLength) {
    put(kArea, Image(Kind::Plain, 1024));
    EXPECT_EQ(_VemGenInventoryOromOnDevice(device.get()), VEM_OROM_INVENTORY_ERROR);
    // A length of 0 ends the walk after the image instead of reading it again and again.
    Bytes pxe = Image(Kind::Pxe, 1024);
    Put16(pxe, kPcir + 16, 0);
    put(kArea, pxe);
    ASSERT_EQ(_VemGenInventoryOromOnDevice(device.get()), 0u);
    EXPECT_EQ(Types(), (std::vector<uint32_t>{1}));
    // A read that fails inside the chain.
    flash.failByteReadsFrom = kArea + 10;
    EXPECT_EQ(_VemGenInventoryOromOnDevice(device.get()), VEM_OROM_INVENTORY_ERROR);
}

TEST_F(OromWalk, CivdNameLongerThan31) {
    Bytes civd = Civd(0x01020300, "1.2.3", true, 32);
    put(kArea + 2048, civd);
    uint32_t version = 7;
    EXPECT_EQ(_VemReadCivdModuleFromDevice(handle, kArea, &version), VEM_OROM_INVENTORY_ERROR);
    EXPECT_EQ(version, 0u);
    put(kArea + 2048, Civd(0x01020300, "1.2.3"));
    ASSERT_EQ(_VemReadCivdModuleFromDevice(handle, kArea, &version), 0u);
    EXPECT_EQ(version, 0x01020300u);
}

}  // namespace
