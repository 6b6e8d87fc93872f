// Klr: the red-eye helper. It vends its KlrInterfaceImp under the service name it
// is given (ZRHelperMain says how it is started and served); it has no default
// name.
#include "helpers/klr/KlrInterfaceImp.h"

#include "sdk/helperipc/ZRHelperMain.h"

int main(int argc, char** argv)
{
    return ZRHelperMain(argc, argv, "Klr", {}, [](const KlfWorkingFolder& folder, std::shared_ptr<void>& keep) {
        auto klr = std::make_shared<KlrInterfaceImp>(folder);
        keep = klr;
        return klr->remoteObject();
    });
}
