// Registration of the adapter families this build contains: every family's MAC-type facts
// (module 0 gigabit, 3 10-gigabit, 5 40-gigabit, 7 100-gigabit), which hold before the
// family's module is built, and the modules built so far: the gigabit module (id 0), the
// 10-gigabit module (id 3), the 40-gigabit module (id 5) and the 100-gigabit module (id 7).
#include "kor_adapter_modules.h"

#include "parvox_i.h"
#include "selk_i.h"
#include "tremix_i.h"
#include "vexa_i.h"

// Each family's facts table, in its module folder (<prefix>_mac_facts.cpp).
KOR_STATUS KorGemloRegisterMacTypeFacts();
KOR_STATUS KorParvoxRegisterMacTypeFacts();
KOR_STATUS KorSelkRegisterMacTypeFacts();
KOR_STATUS KorVexaRegisterMacTypeFacts();

namespace {

using KorRegisterFamily = KOR_STATUS (*)();

constexpr KorRegisterFamily kFamilyFacts[] = {
    KorGemloRegisterMacTypeFacts,
    KorParvoxRegisterMacTypeFacts,
    KorSelkRegisterMacTypeFacts,
    KorVexaRegisterMacTypeFacts,
};

constexpr KorRegisterFamily kFamilies[] = {
    KorTremixRegisterModule,
    KorParvoxRegisterModule,
    KorSelkRegisterModule,
    KorVexaRegisterModule,
};

template <size_t N>
KOR_STATUS _KorRegisterAll(const KorRegisterFamily (&list)[N]) {
    KOR_STATUS first = KOR_SUCCESS;
    for (KorRegisterFamily registerFamily : list) {
        const KOR_STATUS status = registerFamily();
        if (first == KOR_SUCCESS) {
            first = status;
        }
    }
    return first;
}

}  // namespace

KOR_STATUS KorRegisterAdapterMacTypeFacts() { return _KorRegisterAll(kFamilyFacts); }

KOR_STATUS KorRegisterAdapterModules() {
    const KOR_STATUS facts = KorRegisterAdapterMacTypeFacts();
    const KOR_STATUS modules = _KorRegisterAll(kFamilies);
    return facts != KOR_SUCCESS ? facts : modules;
}
