#include "vexa_switch_recipes.h"

#include "vexa_common.h"
#include "vexa_controlq.h"
#include "vexa_osdep.h"

namespace {

// The allocate-resources element of one resource: type, count, then the id.
constexpr uint16_t kOneResourceSize = 6;

}  // namespace

int vexa_aq_add_recipe(vexa_hw* hw, uint8_t* elements, uint16_t count) {
    vexa_trace(hw, "Entering %s\n", __func__);
    if (elements == nullptr || count == 0 || count > VEXA_MAX_RECIPES) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_ADD_RECIPE);
    vexa_desc_put16(&desc, 16, count);
    desc.flags |= VEXA_AQ_FLAG_RD;
    return vexa_osdep_send_aq_cmd(hw, &desc, elements, (uint16_t)(count * VEXA_RECIPE_ELEMENT_SIZE), nullptr);
}

int vexa_aq_get_recipe(vexa_hw* hw, uint8_t* buffer, uint16_t* count, uint16_t recipe_id) {
    if (buffer == nullptr || count == nullptr || *count != VEXA_MAX_RECIPES) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_RECIPE);
    vexa_desc_put16(&desc, 16, 0);
    vexa_desc_put16(&desc, 18, recipe_id);
    const int status =
        vexa_osdep_send_aq_cmd(hw, &desc, buffer, (uint16_t)(VEXA_MAX_RECIPES * VEXA_RECIPE_ELEMENT_SIZE), nullptr);
    // Never more elements than the buffer holds, whatever the answer says.
    const uint16_t returned = vexa_desc_get16(&desc, 16);
    *count = status == VEXA_SUCCESS ? (returned > VEXA_MAX_RECIPES ? VEXA_MAX_RECIPES : returned) : 0;
    return status;
}

int vexa_aq_map_recipe_to_profile(vexa_hw* hw, uint32_t profile_id, uint64_t bitmap) {
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_MAP_RECIPE_TO_PROFILE);
    vexa_desc_put32(&desc, 16, profile_id);
    vexa_desc_put32(&desc, 24, (uint32_t)bitmap);
    vexa_desc_put32(&desc, 28, (uint32_t)(bitmap >> 32));
    return vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
}

int vexa_aq_get_recipe_to_profile(vexa_hw* hw, uint32_t profile_id, uint64_t* bitmap) {
    if (bitmap == nullptr) {
        return VEXA_ERR_PARAM;
    }
    vexa_aq_desc desc;
    vexa_fill_default_direct_desc(&desc, VEXA_AQC_GET_RECIPE_TO_PROFILE);
    vexa_desc_put32(&desc, 16, profile_id);
    const int status = vexa_osdep_send_aq_cmd(hw, &desc, nullptr, 0, nullptr);
    if (status == VEXA_SUCCESS) {
        *bitmap = (uint64_t)vexa_desc_get32(&desc, 28) << 32 | vexa_desc_get32(&desc, 24);
    }
    return status;
}

void vexa_set_recipe_res_mode(vexa_hw* hw) {
    const vexa_nvm_info& nvm = hw->flash.nvm_info;
    const uint32_t version = (uint32_t)nvm.dev_starter_major << 8 | nvm.dev_starter_minor;
    hw->recipe_res_mode = version >= ((uint32_t)VEXA_RECIPE_RES_NVM_MAJOR << 8 | VEXA_RECIPE_RES_NVM_MINOR) ? 1 : 0;
}

int vexa_recipe_res_alloc(vexa_hw* hw, uint16_t* id) {
    if (id == nullptr) {
        return VEXA_ERR_PARAM;
    }
    uint8_t element[kOneResourceSize] = {};
    vexa_put_le16(element, hw->recipe_res_mode != 0 ? VEXA_RES_TYPE_RECIPE_DEDICATED : VEXA_RES_TYPE_RECIPE);
    vexa_put_le16(element + 2, 1);
    const int status = vexa_aq_alloc_free_res(hw, 1, element, sizeof(element), VEXA_AQC_ALLOC_RES);
    if (status == VEXA_SUCCESS) {
        *id = vexa_le16(element + 4);
    }
    return status;
}
