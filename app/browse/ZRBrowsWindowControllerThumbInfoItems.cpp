// The thumbnail-items command: the preferences dialog on its Display page.
#include "app/browse/ZRBrowsWindowController.h"

#include "libraries/optiondialog/ZROptionDlgController.h"

void ZRBrowsWindowController::doThumbInfoItems(pf::Object*) {
    auto dialog = std::make_shared<ZROptionDlgController>(userDefaults());
    dialog->doOptionDialogWithOption_tab_regist(this, 2, true);
}
