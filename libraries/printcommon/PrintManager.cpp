/*
 * Keeps one page set-up in memory and, when given user defaults, mirrors it there as a dictionary.
 * Construction starts from the system's default paper and replaces it with the stored set-up if
 * that reads back completely and passes isUsable. Later changes go through setPageSetup, which
 * applies the same test before it keeps or writes anything. Paper size and orientation are held
 * apart; pageWidth and pageHeight combine them for the margin check.
 */
#include "libraries/printcommon/PrintManager.h"

#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <QLocale>
#include <QPageSize>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Larger than any paper a printer takes (5 m), so a damaged value is never used.
constexpr double kLargestPaper = 14173;
constexpr double kDefaultMargin = 36; // half an inch

// These keys are the stored format, shared by toDictionary and fromDictionary. After a renaming,
// set-ups stored earlier no longer read back and the default page takes their place.
const char* const kPaperName = "paperName";
const char* const kPaperWidth = "paperWidth";
const char* const kPaperHeight = "paperHeight";
const char* const kOrientation = "orientation";
const char* const kLeft = "leftMargin";
const char* const kTop = "topMargin";
const char* const kRight = "rightMargin";
const char* const kBottom = "bottomMargin";

bool finiteNonNegative(double v) { return std::isfinite(v) && v >= 0; }

pf::Dictionary toDictionary(const PrintManager::PageSetup& s) {
    return pf::Dictionary{
        {kPaperName, pf::Value(s.paperName)},
        {kPaperWidth, pf::Value(s.paperWidth)},
        {kPaperHeight, pf::Value(s.paperHeight)},
        {kOrientation, pf::Value(std::int64_t(s.orientation))},
        {kLeft, pf::Value(s.leftMargin)},
        {kTop, pf::Value(s.topMargin)},
        {kRight, pf::Value(s.rightMargin)},
        {kBottom, pf::Value(s.bottomMargin)},
    };
}

// All or nothing: one missing key, wrong type or unusable value rejects the whole set-up, so
// stored and default values are never mixed.
std::optional<PrintManager::PageSetup> fromDictionary(const pf::Dictionary& d) {
    auto number = [&](const char* key) -> std::optional<double> {
        auto it = d.find(key);
        // Integers are accepted as well as reals, so a whole number such as 595 reads back
        // whichever way it was stored.
        if (it == d.end() || !(it->second.isReal() || it->second.isInteger())) return std::nullopt;
        return it->second.realValue();
    };
    PrintManager::PageSetup s;
    auto name = d.find(kPaperName);
    if (name == d.end() || !name->second.isString()) return std::nullopt;
    s.paperName = name->second.stringValue();
    auto w = number(kPaperWidth), h = number(kPaperHeight), o = number(kOrientation), l = number(kLeft), t = number(kTop),
         r = number(kRight), b = number(kBottom);
    if (!w || !h || !o || !l || !t || !r || !b) return std::nullopt;
    // Checked before the conversion below, which would otherwise turn a value such as 2 or 0.5
    // into portrait.
    if (*o != 0 && *o != 1) return std::nullopt;
    s.paperWidth = *w;
    s.paperHeight = *h;
    s.orientation = *o == 1 ? PrintManager::Orientation::Landscape : PrintManager::Orientation::Portrait;
    s.leftMargin = *l;
    s.topMargin = *t;
    s.rightMargin = *r;
    s.bottomMargin = *b;
    if (!PrintManager::isUsable(s)) return std::nullopt;
    return s;
}

} // namespace

std::shared_ptr<PrintManager> PrintManager::sharedTemporaryPrintManager() {
    // Created on the first call and kept until the program ends, so the stored set-up is read
    // once, at that moment.
    static const std::shared_ptr<PrintManager> shared = std::make_shared<PrintManager>(&pf::UserDefaults::standardUserDefaults());
    return shared;
}

PrintManager::PrintManager(pf::UserDefaults* defaults) : defaults_(defaults), setup_(defaultPageSetup()) {
    if (!defaults_) return;
    if (auto stored = fromDictionary(defaults_->dictionaryForKey(kPageSetupDefaultsKey))) setup_ = *stored;
}

bool PrintManager::setPageSetup(const PageSetup& setup) {
    if (!isUsable(setup)) return false;
    setup_ = setup;
    if (defaults_) {
        defaults_->setObject_forKey(pf::Value(toDictionary(setup_)), kPageSetupDefaultsKey);
        defaults_->synchronize();
    }
    return true;
}

PrintManager::PageSetup PrintManager::defaultPageSetup() {
    QPageSize size = QPrinterInfo::defaultPrinter().defaultPageSize();
    // Without a default printer the size is invalid, and the system's measurement units choose
    // between Letter and A4.
    if (!size.isValid())
        size = QPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
    const QSizeF points = size.definitionSize().isEmpty() ? QSizeF() : size.size(QPageSize::Point);
    PageSetup s;
    s.paperName = size.key().toStdString();
    // The shorter side becomes the width whatever way round the paper is defined: 792 x 612 is
    // kept as 612 x 792.
    s.paperWidth = std::min(points.width(), points.height());
    s.paperHeight = std::max(points.width(), points.height());
    s.leftMargin = s.topMargin = s.rightMargin = s.bottomMargin = kDefaultMargin;
    return s;
}

bool PrintManager::isUsable(const PageSetup& s) {
    if (s.paperName.empty()) return false;
    if (!std::isfinite(s.paperWidth) || !std::isfinite(s.paperHeight)) return false;
    if (s.paperWidth <= 0 || s.paperHeight <= 0 || s.paperWidth > kLargestPaper || s.paperHeight > kLargestPaper) return false;
    for (double m : {s.leftMargin, s.topMargin, s.rightMargin, s.bottomMargin})
        if (!finiteNonNegative(m)) return false;
    // Some of the page must stay printable.
    return s.leftMargin + s.rightMargin < pageWidth(s) && s.topMargin + s.bottomMargin < pageHeight(s);
}

double PrintManager::pageWidth(const PageSetup& s) {
    return s.orientation == Orientation::Landscape ? std::max(s.paperWidth, s.paperHeight) : std::min(s.paperWidth, s.paperHeight);
}

double PrintManager::pageHeight(const PageSetup& s) {
    return s.orientation == Orientation::Landscape ? std::min(s.paperWidth, s.paperHeight) : std::max(s.paperWidth, s.paperHeight);
}
