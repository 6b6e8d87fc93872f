/*
 * Brings the saved strip lists into line with the commands the tool views offer. The steps pass
 * their results on through the defaults, not through return values: a step reads the stored list
 * afresh and writes it back, so their order matters. The legacy step comes first, as it can
 * replace a whole list by the view's defaults, then single buttons are added or removed, and
 * separators are shrunk last. The static helpers change nothing stored; they filter tag lists or
 * item dictionaries and answer new arrays.
 */
#include "app/browse/TevToolbarItemCoordinator.h"

#include "sdk/plugin/ZRToolbarPlaceholderView.h"

#include <optional>

namespace {


std::int64_t tagOf(const pf::Value& item) { return item["tag"].integerValue(); }
bool hasTag(const pf::Value& item) { return item.isDictionary() && item["tag"].isNumber(); }

bool isSeparator(const pf::Value& v, bool dictionaries) {
    if (dictionaries) return v.isDictionary() && v["kind"].integerValue() == 2;
    return v.integerValue() == -1;
}

pf::Array tagsOf(const pf::Array& items) {
    pf::Array out;
    for (const auto& i : items)
        if (hasTag(i)) out.push_back(pf::Value(tagOf(i)));
    return out;
}

// The tool view's items that have a tag, with runs of separators shrunk.
pf::Array allItemsList(const pf::Array& items) {
    pf::Array withTag;
    for (const auto& i : items)
        if (hasTag(i)) withTag.push_back(i);
    return TevToolbarItemCoordinator::removeNeedlessSeparatorToolbarItem_typeIsDictionary(withTag, true);
}

pf::Array availableFor(const pf::Array& all, const pf::Array& current) {
    return tagsOf(TevToolbarItemCoordinator::getAvailableToolbarItemsFromAllToolbarItems_currentToolbarItems(
        all, TevToolbarItemCoordinator::removeAllSeparatorToolbarItem(current)));
}

std::size_t countWithoutSeparators(const pf::Array& tags, bool dictionaries) {
    std::size_t n = 0;
    for (const auto& t : tags)
        if (!isSeparator(t, dictionaries)) ++n;
    return n;
}

bool inEither(std::int32_t tag, const pf::Array& a, const pf::Array& b) {
    return TevToolbarItemCoordinator::isExistItem_forItemArray(tag, a) ||
           TevToolbarItemCoordinator::isExistItem_forItemArray(tag, b);
}

// A stored list that is no array counts as missing; entries that are not numbers are dropped.
std::optional<pf::Array> storedList(pf::UserDefaults& d, const char* key) {
    pf::Value v = d.objectForKey(key);
    if (!v.isArray()) return std::nullopt;
    pf::Array tags;
    for (const auto& e : v.arrayValue())
        if (e.isInteger() || e.isReal()) tags.push_back(e);
    return tags;
}

} // namespace

pf::Array TevToolbarItemCoordinator::setupToolbarItems_byTagArray(const pf::Array& items, const pf::Array& tags) {
    pf::Array out;
    // Going through the tags on the outside keeps their order; the first record with a tag is
    // taken, and a tag listed twice gives its record twice.
    for (const auto& t : tags)
        for (const auto& r : items)
            if (r.isDictionary() && r.dictionaryValue().count("tag") &&
                ZRToolbarPlaceholderView::tagOfRecord(r) == int(t.integerValue())) {
                out.push_back(r);
                break;
            }
    return out;
}

// A stored -1 gets no special treatment: separators survive only if allItems has an item tagged
// -1.
pf::Array TevToolbarItemCoordinator::removeNotExistItem_allItems(const pf::Array& tags, const pf::Array& allItems) {
    pf::Array out;
    for (const auto& t : tags) {
        for (const auto& item : allItems)
            if (hasTag(item) && tagOf(item) == t.integerValue()) {
                out.push_back(t);
                break;
            }
    }
    return out;
}

bool TevToolbarItemCoordinator::isExistItem_forItemArray(std::int32_t tag, const pf::Array& tags) {
    for (const auto& t : tags)
        if (t.isNumber() && t.integerValue() == tag) return true;
    return false;
}

pf::Array TevToolbarItemCoordinator::removeAllSeparatorToolbarItem(const pf::Array& tags) {
    pf::Array out;
    for (const auto& t : tags)
        if (t.integerValue() != -1) out.push_back(t);
    return out;
}

// Keeps the first separator of a run, and also a single one at either end: -1, -1, 10, -1, -1, 20
// becomes -1, 10, -1, 20.
pf::Array TevToolbarItemCoordinator::removeNeedlessSeparatorToolbarItem_typeIsDictionary(const pf::Array& list,
                                                                                       bool dictionaries) {
    pf::Array out;
    bool lastWasSeparator = false;
    for (const auto& v : list) {
        bool sep = isSeparator(v, dictionaries);
        if (sep && lastWasSeparator) continue;
        out.push_back(v);
        lastWasSeparator = sep;
    }
    return out;
}

pf::Array TevToolbarItemCoordinator::getAvailableToolbarItemsFromAllToolbarItems_currentToolbarItems(
    const pf::Array& allItems, const pf::Array& currentTags) {
    pf::Array out;
    for (const auto& item : allItems) {
        // Only kind 1 items can be used up by the strip; separators stay on offer however many it
        // holds.
        if (item["kind"].integerValue() == 1 &&
            isExistItem_forItemArray(std::int32_t(item["tag"].integerValue()), currentTags))
            continue;
        out.push_back(item);
    }
    return out;
}

void TevToolbarItemCoordinator::coordinateItemsWithPluginToolView_editToolView(const ToolViewItems* browse,
                                                                              const ToolViewItems* edit) {
    coordinateSNSButtonWithPluginToolView_editToolView(browse, edit);
    coordinateLegacyItemsWithPluginToolView_editToolView(browse, edit);
    coordinateExportTimeLapseMovieButtonWithPluginToolView_editToolView(browse, edit);
    coordinateFixedButtonWithPluginToolView_editToolView(browse, edit);
    // The steps above can drop a tag between two separators: 10, -1, 91, -1, 20 without 91 would
    // show two in a row, so one is removed here. A list that is not stored stays that way.
    if (browse)
        if (auto l = storedList(defaults_, kBrowseItemsKey))
            defaults_.setObject_forKey(pf::Value(removeNeedlessSeparatorToolbarItem_typeIsDictionary(*l, false)), kBrowseItemsKey);
    if (edit)
        if (auto l = storedList(defaults_, kEditItemsKey))
            defaults_.setObject_forKey(pf::Value(removeNeedlessSeparatorToolbarItem_typeIsDictionary(*l, false)), kEditItemsKey);
    defaults_.synchronize();
}

void TevToolbarItemCoordinator::coordinateLegacyItemsWithPluginToolView_editToolView(const ToolViewItems* browse,
                                                                                    const ToolViewItems* edit) {
    // Settles one view's strip and available lists under their two keys; c and a are the stored
    // lists, empty optionals when nothing is stored, cut down to tags the view still offers.
    auto reconcile = [&](const ToolViewItems* view, const char* itemsKey, const char* availKey, bool isBrowse) {
        auto c = storedList(defaults_, itemsKey);
        auto a = storedList(defaults_, availKey);
        pf::Array all = view ? view->allItems : pf::Array();
        if (c) c = removeNotExistItem_allItems(*c, all);
        if (a) a = removeNotExistItem_allItems(*a, all);
        // With no view the item list is empty, so stored lists are written back empty and missing
        // ones stay missing.
        if (!view) {
            if (c) defaults_.setObject_forKey(pf::Value(*c), itemsKey);
            if (a) defaults_.setObject_forKey(pf::Value(*a), availKey);
            return;
        }
        pf::Array allList = allItemsList(view->allItems);
        pf::Array newC, newA;
        // Nothing usable is left on the strip, so the view's defaults replace it and the rest
        // becomes available.
        if (!c || c->empty()) {
            newC = tagsOf(view->defaultItems);
            newA = availableFor(allList, newC);
        } else if (a && !a->empty()) {
            // Both lists together account for the view's commands, separators aside: 18 on the
            // strip and 12 available cover 30, so the user's arrangement is kept. With 31 on offer
            // the count falls short and the lists are rebuilt.
            std::size_t allCount = countWithoutSeparators(allList, true);
            std::size_t cCount = countWithoutSeparators(*c, false);
            if (countWithoutSeparators(*a, false) + cCount >= allCount) {
                defaults_.setObject_forKey(pf::Value(*c), itemsKey);
                defaults_.setObject_forKey(pf::Value(*a), availKey);
                return;
            }
            newC = *c;
            if (isBrowse) {
                // A tag in the available list was left off the strip, so only one found in neither
                // list is appended.
                for (std::int32_t t : {380, 390})
                    if (!inEither(t, *c, *a)) newC.push_back(pf::Value(t));
            }
            if (!inEither(2200, *c, *a)) newC.push_back(pf::Value(2200));
            newA = availableFor(allList, *c);
        } else {
            // Here the strip has content but the available list is missing or empty, so the
            // available list is worked out from the extended strip, where the tags just appended
            // count as used.
            newC = *c;
            pf::Array emptyA;
            if (isBrowse) {
                newC.push_back(pf::Value(2100));
                for (std::int32_t t : {380, 390})
                    if (!isExistItem_forItemArray(t, newC)) newC.push_back(pf::Value(t));
            }
            if (!inEither(2200, *c, a ? *a : emptyA)) newC.push_back(pf::Value(2200));
            newA = availableFor(allList, newC);
        }
        defaults_.setObject_forKey(pf::Value(newC), itemsKey);
        defaults_.setObject_forKey(pf::Value(newA), availKey);
    };
    reconcile(browse, kBrowseItemsKey, kBrowseAvailableItemsKey, true);
    reconcile(edit, kEditItemsKey, kEditAvailableItemsKey, false);
    defaults_.synchronize();
}

void TevToolbarItemCoordinator::coordinateExportTimeLapseMovieButtonWithPluginToolView_editToolView(
    const ToolViewItems*, const ToolViewItems*) {
    // The flag makes this a one-time addition: a user who later takes the button off does not get
    // it back. It is set even when no browse list is stored.
    if (defaults_.boolForKey(kAddedExportTimeLapseMovieKey)) return;
    if (auto l = storedList(defaults_, kBrowseItemsKey)) {
        if (!isExistItem_forItemArray(2269, *l)) l->push_back(pf::Value(2269));
        defaults_.setObject_forKey(pf::Value(*l), kBrowseItemsKey);
        defaults_.synchronize();
    }
    defaults_.setBool_forKey(true, kAddedExportTimeLapseMovieKey);
}

void TevToolbarItemCoordinator::coordinateFixedButtonWithPluginToolView_editToolView(const ToolViewItems*,
                                                                                    const ToolViewItems*) {
    // Unlike the step before, a missing list counts as empty and gets stored. Tag 91 follows the
    // preference on every run, in both directions, and a list already holding it gets no second
    // one.
    pf::Array l = storedList(defaults_, kBrowseItemsKey).value_or(pf::Array());
    bool visible = defaults_.boolForKey("TevUDVisibleColorMarksInControlArea");
    if (visible && !isExistItem_forItemArray(91, l)) l.push_back(pf::Value(91));
    if (!visible) {
        pf::Array kept;
        for (const auto& t : l)
            if (t.integerValue() != 91) kept.push_back(t);
        l = kept;
    }
    defaults_.setObject_forKey(pf::Value(l), kBrowseItemsKey);
    defaults_.synchronize();
}
