// Klf: the face analysis helper. It vends its KlfInterfaceImp under the service
// name it is given (ZRHelperMain says how it is started and served).
#include "helpers/face/KlfInterfaceImp.h"

#include "sdk/helperipc/KlfProtocol.h"
#include "sdk/helperipc/ZRHelperMain.h"

int main(int argc, char** argv)
{
    return ZRHelperMain(argc, argv, "Klf", std::string(kKlfBundleIdentifier) + ".client",
                        [](const KlfWorkingFolder& folder, std::shared_ptr<void>& keep) {
                            auto klf = std::make_shared<KlfInterfaceImp>(folder);
                            keep = klf;
                            return klf->remoteObject();
                        });
}
