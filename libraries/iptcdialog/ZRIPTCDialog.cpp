// The IPTC dialog: fields, the modal window, and reading and writing the record with Exiv2.
#include "libraries/iptcdialog/ZRIPTCDialog.h"

#include "platform/Path.h"
#include "platform/ModalSession.h"
#include "platform/Utf8.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRExifInfo.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Field {
    const char* key;
    const char* dataset; // Exiv2's key
    const char* label;   // localisation ID
    std::size_t maxBytes; // the dataset's size limit in the IIM standard
};

// The order here is the order of the rows in the window, and fields_ is matched to this table by
// index. A new entry is thus shown, read and saved without further code. Keywords and DateCreated
// have rules of their own and are recognised by their key, so renaming them changes how they are
// handled.
const Field kFields[] = {
    {"ObjectName", "Iptc.Application2.ObjectName", "IDGZ_IPTC_OBJECT_NAME", 64},
    {"Headline", "Iptc.Application2.Headline", "IDGZ_IPTC_HEADLINE", 256},
    {"Caption", "Iptc.Application2.Caption", "IDGZ_IPTC_CAPTION", 2000},
    {"Keywords", "Iptc.Application2.Keywords", "IDGZ_IPTC_KEYWORDS", 64},
    {"Byline", "Iptc.Application2.Byline", "IDGZ_IPTC_BYLINE", 32},
    {"Credit", "Iptc.Application2.Credit", "IDGZ_IPTC_CREDIT", 32},
    {"Copyright", "Iptc.Application2.Copyright", "IDGZ_IPTC_COPYRIGHT", 128},
    {"City", "Iptc.Application2.City", "IDGZ_IPTC_CITY", 32},
    {"ProvinceState", "Iptc.Application2.ProvinceState", "IDGZ_IPTC_PROVINCE_STATE", 32},
    {"CountryName", "Iptc.Application2.CountryName", "IDGZ_IPTC_COUNTRY", 64},
    {"DateCreated", "Iptc.Application2.DateCreated", "IDGZ_IPTC_DATE_CREATED", 10},
};

// Returns the ID itself when there is no localisation or no text for it, so a missing translation
// shows in the window.
std::string text(const std::string& id) {
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc && loc->hasLocalizedString(id) ? loc->getLocalizedStringWithReplaceEscape(id) : id;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    // A character that is not blank exists here, so the search from the end finds one too: in "
    // Trip " the text runs from 2 to 5, 4 characters.
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::vector<std::string> splitKeywords(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // start goes to size + 1 after the last piece, which ends the loop. Blank pieces are dropped,
    // so " sea, ,sun," gives "sea" and "sun", and an empty text gives nothing.
    while (start <= s.size()) {
        std::size_t end = s.find(',', start);
        if (end == std::string::npos) end = s.size();
        if (auto k = trim(s.substr(start, end - start)); !k.empty()) out.push_back(k);
        start = end + 1;
    }
    return out;
}

// Cuts a UTF-8 text to at most n bytes without splitting a character.
std::string clipUtf8(const std::string& s, std::size_t n) {
    if (s.size() <= n) return s;
    // s is longer than n here, so s[n] exists. If it is a continuation byte, the cut would fall
    // inside a character and moves back to its lead byte: with the bytes 61 C3 A9 and n = 2, cut
    // becomes 1 and "a" is left.
    std::size_t cut = n;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut);
}

// "YYYY-MM-DD" with a real month and day.
bool isDate(const std::string& s) {
    int y, m, d;
    char tail;
    // The fourth conversion must fail, which rules out trailing text, and the length of 10 rules
    // out short forms: "2025-3-4" also converts three numbers but has 8 characters.
    return std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 && s.size() == 10 && y > 0 && m >= 1 &&
           m <= 12 && d >= 1 && d <= 31;
}

// A kept text made UTF-8: read as Latin-1 when its record declared no UTF-8, else
// with each byte that is not UTF-8 replaced by U+FFFD.
std::string repairedUtf8(const std::string& s, bool recordWasUtf8) {
    std::string out;
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = pf::utf8::decode(s, i, &cp);
        // ASCII is copied as it stands, and so are longer sequences in a record declared UTF-8. A
        // stray byte E9 becomes U+00E9 (C3 A9) without that declaration and U+FFFD with it; one
        // byte is consumed, so decoding resumes at the next.
        if (n > 0 && (recordWasUtf8 || cp < 0x80)) {
            out.append(s, i, n);
            i += n;
            continue;
        }
        pf::utf8::append(out, recordWasUtf8 ? 0xFFFD : static_cast<unsigned char>(s[i]));
        ++i;
    }
    return out;
}

// A key that is missing or holds something other than a string counts as an empty text.
std::string stringIn(const pf::Dictionary& d, const std::string& key) {
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? it->second.stringValue() : std::string();
}

} // namespace

const std::vector<std::string>& ZRIPTCDialog::fieldKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto& f : kFields) k.push_back(f.key);
        return k;
    }();
    return keys;
}

// The names are compared exactly, case included. The save tests this before it opens the file.
bool ZRIPTCDialog::isEditableFormat(const std::string& format) {
    return format == "Photoshop" || format == "Exif-JPEG" || format == "Exif-TIFF" || format == "JPEG";
}

ZRIPTCDialog::ZRIPTCDialog() = default;
ZRIPTCDialog::~ZRIPTCDialog() = default;

pf::Dictionary ZRIPTCDialog::readIPTCDataOfFile(const std::string& path) {
    pf::Dictionary out;
    // Every key gets an empty text first, so that a caller finds the complete set even when the
    // file can't be read or has no IPTC record.
    for (const auto& f : kFields) out[f.key] = pf::Value(std::string());
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!info) return out;
    const auto iim = info->iptcData();
    Exiv2::IptcData iptc;
    if (iim.empty() || Exiv2::IptcParser::decode(iptc, iim.data(), uint32_t(iim.size())) != 0) return out;
    for (const auto& f : kFields) {
        std::string value;
        for (const auto& d : iptc) {
            if (d.key() != f.dataset) continue;
            std::string v = d.toString();
            // Keywords repeat as separate datasets and are joined to one line, "sea" and "sun" to
            // "sea, sun", which splitKeywords takes apart again on saving. Of the other datasets
            // the first text that is not empty counts.
            if (std::string(f.key) == "Keywords") value += (value.empty() ? "" : ", ") + v;
            else if (value.empty()) value = v;
        }
        out[f.key] = pf::Value(value);
    }
    return out;
}

// Has to come before showDialog, which takes the window title from path_ and the field contents
// from data_.
void ZRIPTCDialog::setDisplayFileFullPath(const std::string& path) {
    path_ = path;
    data_ = readIPTCDataOfFile(path);
}

// Gives null for an unknown key, and for a known one as long as loadWindow has not built the
// fields.
std::shared_ptr<pf::TextField> ZRIPTCDialog::fieldForKey(const std::string& key) const {
    for (std::size_t i = 0; i < fields_.size() && i < std::size(kFields); ++i)
        if (key == kFields[i].key) return fields_[i];
    return nullptr;
}

void ZRIPTCDialog::loadWindow(const std::string& format) {
    // The 11 rows make top 390: the first row lies at y = 360 and the last at 60, above the
    // buttons, which reach up to 42.
    const double rowH = 30, top = 60 + rowH * std::size(kFields), fieldW = 350;
    // The label column is as wide as its longest label.
    pf::Font font = pf::TextField(pf::Rect()).font();
    double labelW = 120;
    for (const auto& f : kFields) labelW = std::max(labelW, std::ceil(font.sizeOfString(text(f.label)).width) + 8);
    const double width = 16 + labelW + 8 + fieldW + 20;
    window_ = std::make_shared<pf::Window>(pf::Rect(0, 0, width, top + 20), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    const std::string name = pf::path::lastComponent(path_);
    window_->setTitle(text("IDGZ_IPTC_TITLE") + (name.empty() ? "" : " - " + name) + (format.empty() ? "" : " (" + format + ")"));
    window_->center();
    auto& content = *window_->contentView();
    fields_.clear();
    double y = top - rowH;
    for (const auto& f : kFields) {
        auto label = std::make_shared<pf::TextField>(pf::Rect(16, y, labelW, 22));
        label->setEditable(false);
        label->setBezeled(false);
        label->setDrawsBackground(false);
        label->setStringValue(text(f.label));
        content.addSubview(label);
        auto field = std::make_shared<pf::TextField>(pf::Rect(16 + labelW + 8, y, fieldW, 24));
        field->setStringValue(stringIn(data_, f.key));
        content.addSubview(field);
        fields_.push_back(field);
        y -= rowH;
    }
    auto cancel = std::make_shared<pf::Button>(pf::Rect(width - 230, 12, 100, 30), pf::ButtonType::MomentaryPushIn);
    cancel->setTitle(text("IDGZ_CANCEL"));
    cancel->setKeyEquivalent("\x1b");
    // The codes 0 and 1 come back from runModalForWindow, and showDialog takes the texts over only
    // on 1.
    cancel->setHandler([](pf::Control&) { pf::stopModalWithCode(0); });
    auto ok = std::make_shared<pf::Button>(pf::Rect(width - 120, 12, 100, 30), pf::ButtonType::MomentaryPushIn);
    ok->setTitle(text("IDGZ_OK"));
    ok->setKeyEquivalent("\r");
    ok->setHandler([](pf::Control&) { pf::stopModalWithCode(1); });
    content.addSubview(cancel);
    content.addSubview(ok);
}

int ZRIPTCDialog::showDialog(const std::string& format) {
    loadWindow(format);
    const pf::ModalResponse r = pf::Application::sharedApplication().runModalForWindow(*window_);
    // Cancelling leaves data_ as it was. Nothing is written to the file here; that takes a call of
    // saveIPTCInfoForFile_file_format.
    if (r == 1)
        for (std::size_t i = 0; i < fields_.size(); ++i) data_[kFields[i].key] = pf::Value(trim(fields_[i]->stringValue()));
    window_->close();
    return r == 1 ? 1 : 0;
}

bool ZRIPTCDialog::saveIPTCInfoForFile_file_format(const pf::Dictionary& data, const std::string& path,
                                                  const std::string& format) {
    error_.clear();
    if (!isEditableFormat(format)) {
        error_ = "IPTC of this format cannot be written";
        return false;
    }
    auto info = ZRExifInfo::initWithPath(path);
    if (!info) {
        error_ = "cannot read " + path;
        return false;
    }
    Exiv2::IptcData iptc;
    // The save starts from the file's present record, so datasets that the dialog does not show
    // are carried over. A record that can't be decoded is dropped, and the new one starts empty.
    if (const auto iim = info->iptcData(); !iim.empty())
        if (Exiv2::IptcParser::decode(iptc, iim.data(), uint32_t(iim.size())) != 0) iptc.clear();
    std::string date = stringIn(data, "DateCreated");
    if (!date.empty() && !isDate(date)) {
        error_ = "the creation date is not YYYY-MM-DD";
        return false;
    }
    // An empty date is filled from the Exif shooting date when compelCreateDate_ is set; year
    // 2025, month 3, day 4 become "2025-03-04".
    if (date.empty() && compelCreateDate_)
        if (auto shot = info->dateOriginal()) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", shot->year, shot->month, shot->day);
            date = buf;
        }
    // The record is declared UTF-8 below: a text that is not is refused, and kept
    // texts of the old record are made UTF-8 first.
    for (const auto& f : kFields)
        if (!pf::utf8::isValid(stringIn(data, f.key))) {
            error_ = std::string("the ") + f.key + " text is not UTF-8";
            return false;
        }
    try {
        const auto declared = iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet"));
        // Has to be read before the declaration is overwritten at the end of this block, since it
        // decides how old texts are converted.
        const bool wasUtf8 = declared != iptc.end() && declared->toString() == "\x1b%G";
        for (auto& datum : iptc)
            if (datum.typeId() == Exiv2::string) {
                const std::string text = datum.toString();
                if (!pf::utf8::isValid(text))
                    datum.setValue(repairedUtf8(text, wasUtf8));
            }
        for (const auto& f : kFields) {
            const Exiv2::IptcKey key(f.dataset);
            // Erasing invalidates the iterator, so the key is looked up afresh until no entry is
            // left. For Keywords that removes the whole old list, and a field whose value is empty
            // stays removed.
            for (auto it = iptc.findKey(key); it != iptc.end(); it = iptc.findKey(key)) iptc.erase(it);
            const std::string value = std::string(f.key) == "DateCreated" ? date : stringIn(data, f.key);
            if (value.empty()) continue;
            if (std::string(f.key) == "Keywords") {
                for (const auto& k : splitKeywords(value)) {
                    auto v = Exiv2::Value::create(Exiv2::string);
                    // The size limit applies to each keyword by itself, not to the joined line.
                    v->read(clipUtf8(k, f.maxBytes));
                    iptc.add(key, v.get());
                }
            } else if (std::string(f.key) == "DateCreated") {
                iptc[f.dataset] = value;
            } else {
                iptc[f.dataset] = clipUtf8(value, f.maxBytes);
            }
        }
        // The text is UTF-8.
        iptc["Iptc.Envelope.CharacterSet"] = std::string("\x1b%G");
    } catch (const std::exception& e) {
        error_ = e.what();
        return false;
    }
    std::vector<uint8_t> iim;
    if (!iptc.empty()) {
        Exiv2::DataBuf b = Exiv2::IptcParser::encode(iptc);
        // b frees its buffer at the end of this block, so the bytes are copied to iim for the
        // write below.
        iim.assign(b.pData_, b.pData_ + b.size_);
    }
    if (!info->writeIPTCData(iim)) {
        error_ = "the file could not be written";
        return false;
    }
    return true;
}
