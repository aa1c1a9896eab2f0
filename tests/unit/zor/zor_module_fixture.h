// The 100-gigabit module registered for one test's scope, as both programs register it at
// start-up (its interface and the services it answers the image library), with what the
// registry held before put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "kor_adapter.h"
#include "vexa_i.h"

namespace zortest {

class RegisteredVexaModule {
public:
    RegisteredVexaModule()
        : module_(_KorGetRegisteredModule(KOR_VEXA_MODULE_ID)),
          services_(_KorGetRegisteredModuleServices(KOR_VEXA_MODULE_ID)) {
        EXPECT_EQ(KorVexaRegisterModule(), KOR_SUCCESS);
    }
    ~RegisteredVexaModule() {
        _KorRegisterModule(KOR_VEXA_MODULE_ID, module_);
        _KorRegisterModuleServices(KOR_VEXA_MODULE_ID, services_);
    }
    RegisteredVexaModule(const RegisteredVexaModule&) = delete;
    RegisteredVexaModule& operator=(const RegisteredVexaModule&) = delete;

private:
    const KOR_MODULE_INTERFACE* module_;
    const KOR_MODULE_FAMILY_SERVICES* services_;
};

}  // namespace zortest
