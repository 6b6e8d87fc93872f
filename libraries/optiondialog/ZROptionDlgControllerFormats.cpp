// The preferences' page list and the three format lists.
#include "libraries/optiondialog/ZROptionDlgController.h"

#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"

namespace {

// The three format tables are windows onto one combined list, fileTypes_, which holds images, then
// movies, then sounds, with fileTypeChecks_ keeping a check at the same index. Loading builds both
// and records the size of each section; the table callbacks add a section's offset to a row to
// reach the shared index. The stored setting is an array of the checked types, so the list has to
// be loaded before setCheckedArray can match against it. The page list uses the same callbacks but
// is told apart by comparing the table with optionTable.
std::string typeString(const pf::Value& type) {
    if (!type.isDictionary()) return {};
    const auto& d = type.dictionaryValue();
    auto it = d.find("string");
    return it != d.end() && it->second.isString() ? it->second.stringValue() : std::string();
}

} // namespace

void ZROptionDlgController::loadFileTypes() {
    fileTypes_.clear();
    if (auto* information = ZRInformation::getInformationObject()) {
        const pf::Array images = information->getDealedImageFileTypes();
        const pf::Array movies = information->getDealedMovieFileTypes();
        const pf::Array sounds = information->getDealedSoundFileTypes();
        numImageTypes_ = long(images.size());
        numMovieTypes_ = long(movies.size());
        numSoundTypes_ = long(sounds.size());
        // The order of these three insertions is what formatOffsetOfTable counts on; changing one
        // means changing the other.
        fileTypes_.insert(fileTypes_.end(), images.begin(), images.end());
        fileTypes_.insert(fileTypes_.end(), movies.begin(), movies.end());
        fileTypes_.insert(fileTypes_.end(), sounds.begin(), sounds.end());
    }
    // Every type starts checked, and stays so unless setCheckedArray or the user changes it.
    fileTypeChecks_.assign(fileTypes_.size(), true);
    reloadFormatTables();
}

void ZROptionDlgController::reloadFormatTables() {
    for (auto* t : {imageFormatTable.get(), movieFormatTable.get(), soundFormatTable.get()})
        if (t) t->reloadData();
}

// Gives the index at which a table's section starts. With 10 image, 3 movie and 4 sound types, row
// 2 of the sound table (tag 3) is index 10 + 3 + 2 = 15. An unknown tag gets 0, but its count is 0
// too, so no row is reached through it.
long ZROptionDlgController::formatOffsetOfTable(const pf::TableView& table) const {
    switch (table.tag()) {
    case 2: return numImageTypes_;
    case 3: return numImageTypes_ + numMovieTypes_;
    default: return 0;
    }
}

long ZROptionDlgController::formatCountOfTable(const pf::TableView& table) const {
    switch (table.tag()) {
    case 1: return numImageTypes_;
    case 2: return numMovieTypes_;
    case 3: return numSoundTypes_;
    default: return 0;
    }
}

long ZROptionDlgController::numberOfRowsInTableView(pf::TableView& table) {
    if (&table == optionTable.get()) return kNumberOfPages;
    return formatCountOfTable(table);
}

pf::Value ZROptionDlgController::tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn* column,
                                                                         long row) {
    if (&table == optionTable.get()) {
        const char* id = pageTitleID(int(row));
        if (!id) return {};
        auto* loc = ZRLocalize::getLocalizeObject();
        return pf::Value(loc ? loc->getLocalizedStringWithReplaceEscape(id) : std::string(id));
    }
    // The row is checked against its own section, not just the whole list: with 10 image and 3
    // movie types, movie row 3 would otherwise give index 13, the first sound type.
    if (!column || row < 0 || row >= formatCountOfTable(table)) return {};
    const std::size_t index = std::size_t(formatOffsetOfTable(table) + row);
    if (index >= fileTypes_.size()) return {};
    if (column->identifier() == "check") return pf::Value(bool(fileTypeChecks_[index]));
    if (column->identifier() == "type") return pf::Value(typeString(fileTypes_[index]));
    return {};
}

void ZROptionDlgController::tableView_setObjectValue_forTableColumn_row(pf::TableView& table, const pf::Value& value,
                                                                        pf::TableColumn* column, long row) {
    if (&table == optionTable.get() || !column || column->identifier() != "check") return;
    if (row < 0 || row >= formatCountOfTable(table)) return;
    const std::size_t index = std::size_t(formatOffsetOfTable(table) + row);
    // The click changes only the check in memory; getCheckedArray is what later turns the checks
    // into an array.
    if (index < fileTypeChecks_.size()) fileTypeChecks_[index] = value.boolValue();
}

std::optional<bool> ZROptionDlgController::tableView_shouldEditTableColumn_row(pf::TableView& table, pf::TableColumn* column,
                                                                               long) {
    if (&table == optionTable.get()) return false;
    return column && column->identifier() == "check";
}

void ZROptionDlgController::tableViewSelectionDidChange(pf::TableView& table) {
    if (&table != optionTable.get()) return;
    const long row = table.selectedRow();
    // A cleared selection gives a negative row, and then the page on show and openTabNumber_ both
    // stay as they are.
    if (row < 0 || row >= kNumberOfPages) return;
    changeOptionViewWithTag(int(row));
    openTabNumber_ = int(row);
}

// Returns the complete type values rather than just their strings, in the combined order of
// images, movies and sounds.
pf::Array ZROptionDlgController::getCheckedArray() const {
    pf::Array out;
    for (std::size_t i = 0; i < fileTypes_.size() && i < fileTypeChecks_.size(); ++i)
        if (fileTypeChecks_[i]) out.push_back(fileTypes_[i]);
    return out;
}

void ZROptionDlgController::setCheckedArray(const pf::Array& stored) {
    // An empty array counts as no stored choice, not as everything off, so the present checks are
    // kept.
    if (stored.empty()) return;
    for (std::size_t i = 0; i < fileTypes_.size(); ++i) {
        const std::string s = typeString(fileTypes_[i]);
        bool on = false;
        for (const auto& entry : stored)
            if (typeString(entry) == s) {
                on = true;
                break;
            }
        fileTypeChecks_[i] = on;
    }
    reloadFormatTables();
}

void ZROptionDlgController::setAllToCheckedArray() {
    fileTypeChecks_.assign(fileTypes_.size(), true);
    reloadFormatTables();
}
