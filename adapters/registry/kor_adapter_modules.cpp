// Registration of the adapter families this build contains (kor_adapter_family_list.h):
// every family's MAC-type facts, which hold before the family's module is built, and the
// modules built so far.
#include "kor_adapter_modules.h"

#include "kor_adapter_family_list.h"
#include "kor_module_tables.h"

// Each family's module registration (its module face, <prefix>_module.cpp) and facts table
// (<prefix>_mac_facts.cpp), in its module folder.
#define KOR_DECLARE_FAMILY(module, facts, ...) \
    KOR_STATUS module();                       \
    KOR_STATUS facts();
KOR_ADAPTER_FAMILY_LIST(KOR_DECLARE_FAMILY)
#undef KOR_DECLARE_FAMILY

namespace {

#define KOR_FAMILY_FACTS(module, facts, ...) facts,
constexpr KOR_FAMILY_REGISTRATION kFamilyFacts[] = {KOR_ADAPTER_FAMILY_LIST(KOR_FAMILY_FACTS)};
#undef KOR_FAMILY_FACTS

#define KOR_FAMILY_MODULE(module, ...) module,
constexpr KOR_FAMILY_REGISTRATION kFamilies[] = {KOR_ADAPTER_FAMILY_LIST(KOR_FAMILY_MODULE)};
#undef KOR_FAMILY_MODULE

constexpr uint32_t kFamilyCount = sizeof(kFamilies) / sizeof(kFamilies[0]);

}  // namespace

KOR_STATUS KorRegisterAdapterMacTypeFacts() { return _KorRegisterEach(kFamilyFacts, kFamilyCount); }

KOR_STATUS KorRegisterAdapterModules() {
    const KOR_STATUS facts = KorRegisterAdapterMacTypeFacts();
    const KOR_STATUS modules = _KorRegisterEach(kFamilies, kFamilyCount);
    return facts != KOR_SUCCESS ? facts : modules;
}
