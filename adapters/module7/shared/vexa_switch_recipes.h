// Switch recipes in the firmware: the admin commands that add and read recipes and map them to
// packet profiles, and the allocation of a recipe id as a firmware resource.
#pragma once

#include <cstdint>

#include "vexa_type.h"

constexpr uint16_t VEXA_AQC_ADD_RECIPE = 0x0290;
constexpr uint16_t VEXA_AQC_MAP_RECIPE_TO_PROFILE = 0x0291;
constexpr uint16_t VEXA_AQC_GET_RECIPE = 0x0292;
constexpr uint16_t VEXA_AQC_GET_RECIPE_TO_PROFILE = 0x0293;
// One recipe element of the add and get buffers, and the recipes a switch holds.
constexpr uint32_t VEXA_RECIPE_ELEMENT_SIZE = 64;
constexpr uint16_t VEXA_MAX_RECIPES = 64;
// The allocate-resources type of one recipe, outside and in the recipe-resource mode.
constexpr uint16_t VEXA_RES_TYPE_RECIPE = 0x0085;
constexpr uint16_t VEXA_RES_TYPE_RECIPE_DEDICATED = 0x4005;
// The NVM version from which recipes are firmware resources.
constexpr uint8_t VEXA_RECIPE_RES_NVM_MAJOR = 4;
constexpr uint8_t VEXA_RECIPE_RES_NVM_MINOR = 48;

// Admin command 0x0290: `count` elements of 64 bytes; -1 without elements or with none.
int vexa_aq_add_recipe(vexa_hw* hw, uint8_t* elements, uint16_t count);
// Admin command 0x0292 for `recipe_id`: `*count` must be 64 on entry (the buffer holds 64
// elements), else -1; on return it is the number of elements the firmware gave.
int vexa_aq_get_recipe(vexa_hw* hw, uint8_t* buffer, uint16_t* count, uint16_t recipe_id);
// Admin commands 0x0291 / 0x0293: the 64-bit recipe bitmap of a profile, written or read.
int vexa_aq_map_recipe_to_profile(vexa_hw* hw, uint32_t profile_id, uint64_t bitmap);
int vexa_aq_get_recipe_to_profile(vexa_hw* hw, uint32_t profile_id, uint64_t* bitmap);
// Sets hw->recipe_res_mode from the NVM version: on from version 4.48 on, the version compared
// as a whole (5.0 qualifies as well as 4.48).
void vexa_set_recipe_res_mode(vexa_hw* hw);
// One recipe id from the firmware's resources (its type by the mode); -1 without `id`.
int vexa_recipe_res_alloc(vexa_hw* hw, uint16_t* id);
