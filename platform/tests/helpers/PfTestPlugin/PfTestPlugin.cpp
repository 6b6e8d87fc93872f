// A plug-in for the bundle tests: a principal class and one plain C function.
#include "platform/Bundle.h"

namespace {

class PfTestObject : public pf::Object {
public:
    std::string className() const override { return "PfTestPrincipal"; }
};

class PfTestPrincipal : public pf::Class {
public:
    std::string name() const override { return "PfTestPrincipal"; }
    pf::ObjectRef createInstance() const override { return std::make_shared<PfTestObject>(); }
};

} // namespace

extern "C" pf::Class* pf_principal_class()
{
    static PfTestPrincipal principal;
    return &principal;
}

extern "C" int pf_test_plugin_add(int a, int b)
{
    return a + b;
}
