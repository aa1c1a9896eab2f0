// The recipe commands of the 100-gigabit shared code against a fake firmware: the descriptor
// and buffer of each, the element count a get gives back (bounded by the buffer), the
// recipe-resource mode by the NVM version taken as a whole, and the resource type a recipe id
// is allocated with in and outside that mode.
#include <gtest/gtest.h>

#include <vector>

#include "shared/vexa_common.h"
#include "shared/vexa_switch_recipes.h"
#include "test_vexa_shared_fixture.h"

using vexatest::VexaSharedTest;

namespace {

// The fake device records each descriptor in device.commands and each buffer in device.buffers, so
// back() right after a call is what that call sent. The checks read descriptor fields by byte
// offset, which pins the layout the firmware sees and not just the arguments passed in.
TEST_F(VexaSharedTest, RecipeCommandsCarryTheirCountsIdsAndBitmaps) {
    std::vector<uint8_t> elements(2 * VEXA_RECIPE_ELEMENT_SIZE);
    for (size_t i = 0; i < elements.size(); ++i) {
        // The bytes differ from one to the next, so a buffer sent shifted or cut short would not
        // compare equal to elements.
        elements[i] = (uint8_t)(i * 7);
    }
    ASSERT_EQ(vexa_aq_add_recipe(&hw, elements.data(), 2), VEXA_SUCCESS);
    // This is a copy and not a reference, because later commands are appended to the same list and
    // could move its entries.
    vexa_aq_desc d = device.commands.back();
    EXPECT_EQ(d.opcode, VEXA_AQC_ADD_RECIPE);
    EXPECT_EQ(vexa_desc_get16(&d, 16), 2);
    EXPECT_EQ(d.flags & VEXA_AQ_FLAG_RD, VEXA_AQ_FLAG_RD);
    EXPECT_EQ(device.buffers.back(), elements);
    EXPECT_EQ(vexa_aq_add_recipe(&hw, nullptr, 1), VEXA_ERR_PARAM);
    EXPECT_EQ(vexa_aq_add_recipe(&hw, elements.data(), 0), VEXA_ERR_PARAM);

    // The fake answers from here on. The bitmap goes back in two halves, low at offset 24 and high
    // at 28, which must join to 0x0123456789ABCDEF. For a get, the element count 3 replaces the
    // word at offset 16, and the recipe id read from offset 18 is echoed into the first data byte.
    device.firmware = [](vexa_aq_desc& desc, std::vector<uint8_t>& data) {
        if (desc.opcode == VEXA_AQC_GET_RECIPE_TO_PROFILE) {
            vexa_desc_put32(&desc, 24, 0x89ABCDEF);
            vexa_desc_put32(&desc, 28, 0x01234567);
        }
        if (desc.opcode == VEXA_AQC_GET_RECIPE) {
            vexa_desc_put16(&desc, 16, 3);
            data[0] = (uint8_t)vexa_desc_get16(&desc, 18);
        }
    };
    // The bitmap has bits set in both halves, so swapped or truncated halves would show: 3 belongs
    // at offset 24 and 0x80000000 at 28.
    ASSERT_EQ(vexa_aq_map_recipe_to_profile(&hw, 0x1234, 0x8000000000000003ull), VEXA_SUCCESS);
    d = device.commands.back();
    EXPECT_EQ(d.opcode, VEXA_AQC_MAP_RECIPE_TO_PROFILE);
    EXPECT_EQ(vexa_desc_get32(&d, 16), 0x1234u);
    EXPECT_EQ(vexa_desc_get32(&d, 24), 3u);
    EXPECT_EQ(vexa_desc_get32(&d, 28), 0x80000000u);
    uint64_t bitmap = 0;
    ASSERT_EQ(vexa_aq_get_recipe_to_profile(&hw, 77, &bitmap), VEXA_SUCCESS);
    EXPECT_EQ(vexa_desc_get32(&device.commands.back(), 16), 77u);
    EXPECT_EQ(bitmap, 0x0123456789ABCDEFull);

    std::vector<uint8_t> buffer(VEXA_MAX_RECIPES * VEXA_RECIPE_ELEMENT_SIZE);
    // The count goes in as the capacity of the buffer in elements and comes back as the number the
    // firmware returned.
    uint16_t count = VEXA_MAX_RECIPES;
    ASSERT_EQ(vexa_aq_get_recipe(&hw, buffer.data(), &count, 9), VEXA_SUCCESS);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(buffer[0], 9) << "the recipe id asked for";
    count = 1;  // the buffer must hold every recipe
    EXPECT_EQ(vexa_aq_get_recipe(&hw, buffer.data(), &count, 9), VEXA_ERR_PARAM);
}

TEST_F(VexaSharedTest, ARecipeCountBeyondTheBufferIsBounded) {
    // The firmware claims 65535 elements. A caller that looped over that count would run past its
    // buffer, so the call must give back no more than the capacity it was handed.
    device.firmware = [](vexa_aq_desc& desc, std::vector<uint8_t>&) { vexa_desc_put16(&desc, 16, 0xFFFF); };
    std::vector<uint8_t> buffer(VEXA_MAX_RECIPES * VEXA_RECIPE_ELEMENT_SIZE);
    uint16_t count = VEXA_MAX_RECIPES;
    ASSERT_EQ(vexa_aq_get_recipe(&hw, buffer.data(), &count, 1), VEXA_SUCCESS);
    EXPECT_EQ(count, VEXA_MAX_RECIPES);
}

TEST_F(VexaSharedTest, RecipeResourceModeComparesTheNvmVersionAsAWhole) {
    struct Case {
        uint8_t major, minor;
        bool mode;
    };
    // The mode begins at version 4.48. A test of the minor alone would wrongly accept 0.48 and
    // reject 5.0 and 5.47.
    const Case cases[] = {
        {3, 99, false}, {4, 47, false}, {4, 48, true},
        {4, 200, true}, {5, 0, true},  // a minor below 48 under a later major
        {5, 47, true},  {6, 1, true},   {0, 48, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.major << "." << (int)c.minor);
        hw.flash.nvm_info.dev_starter_major = c.major;
        hw.flash.nvm_info.dev_starter_minor = c.minor;
        // The same hw serves each case, so the call must clear the mode as well as set it: 0.48
        // comes right after 6.1, which turned it on.
        vexa_set_recipe_res_mode(&hw);
        EXPECT_EQ(hw.recipe_res_mode != 0, c.mode);
    }
}

TEST_F(VexaSharedTest, ARecipeIdIsAllocatedWithTheTypeOfTheMode) {
    // The allocated id is answered in bytes 4 and 5 of the buffer, behind the type at 0 and the
    // count at 2.
    device.firmware = [](vexa_aq_desc&, std::vector<uint8_t>& data) { vexa_put_le16(&data[4], 0x2A); };
    for (const bool mode : {false, true}) {
        SCOPED_TRACE(mode);
        hw.recipe_res_mode = mode ? 1 : 0;
        uint16_t id = 0;
        ASSERT_EQ(vexa_recipe_res_alloc(&hw, &id), VEXA_SUCCESS);
        EXPECT_EQ(id, 0x2A);
        const vexa_aq_desc& d = device.commands.back();
        EXPECT_EQ(d.opcode, VEXA_AQC_ALLOC_RES);
        EXPECT_EQ(vexa_desc_get16(&d, 16), 1);
        const std::vector<uint8_t>& request = device.buffers.back();
        // The size is asserted first because the reads below index into the request.
        ASSERT_EQ(request.size(), 6u);
        EXPECT_EQ(vexa_le16(&request[0]), mode ? VEXA_RES_TYPE_RECIPE_DEDICATED : VEXA_RES_TYPE_RECIPE);
        EXPECT_EQ(vexa_le16(&request[2]), 1);
    }
    EXPECT_EQ(vexa_recipe_res_alloc(&hw, nullptr), VEXA_ERR_PARAM);
}

}  // namespace
