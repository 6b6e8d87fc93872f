/*
 * Builds the sort menu from the sort kinds alone: each kind gives a localized title and is stored
 * as its item's tag.
 */
#include "sdk/ui/ZRSortPopMenuController.h"

#include "sdk/core/ZRFormatString.h"

#include "platform/ui/MenuItem.h"
#include "sdk/core/ZRLocalize.h"

namespace {
// Without a localizer the fixed missing-text string stands in, so a title can still be put
// together.
std::string text(const std::string& id) {
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedStringWithReplaceEscape(id) : std::string(ZRLocalize::kMissingText);
}
} // namespace

std::unique_ptr<ZRSortPopMenuController> ZRSortPopMenuController::sortPopMenuController(std::shared_ptr<pf::Menu> menu) {
    return std::make_unique<ZRSortPopMenuController>(std::move(menu));
}

std::string ZRSortPopMenuController::titleForSortKind(long kind) {
    static const char* const keys[] = {"IDGZ_SORTBYNAME", "IDGZ_ZR5_SORT_SHOOTINGDATE", "IDGZ_ZR5_SORT_FORMAT",
                                       "IDGZ_SORT_UPDATED_DATE"};
    // The custom order has no direction, so it is answered before the range test and the pairing
    // below.
    if (kind == 1008) return text("IDGZ_ZR5_SORT_CUSTOM");
    if (kind < 1000 || kind > 1007) return {};
    // Kinds come in pairs: i / 2 picks the key and an odd i means descending. For 1005, i is 5,
    // which gives key 2 (format), descending.
    long i = kind - 1000;
    return ZRFormatString(text("IDGZ_SORT_KEY_AND_ORDER"),
                          {text(keys[i / 2]), text(i % 2 ? "IDGZ_ZR5_ORDER_DESCEND" : "IDGZ_ZR5_ORDER_ASCEND")});
}

void ZRSortPopMenuController::setupSortPop() {
    if (!menu_) return;
    // Clearing first lets the menu be set up again without doubled items.
    menu_->removeAllItems();
    for (long kind = 1000; kind <= 1008; ++kind) {
        auto item = pf::MenuItem::itemWithTitle(titleForSortKind(kind), "doThumbSort:");
        item->setTag(kind);
        menu_->addItem(item);
    }
}
