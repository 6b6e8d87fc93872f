/*
 * Parses a design file into colours, a palette and painting rules, and paints images from those
 * rules when a key is first asked for. A load replaces the design as a whole but tells nobody;
 * notifySkinIsChanged is the separate step that hands the result to controls and windows. The skin
 * made last is found through gLastMade, and announcements reach a skin through the notification
 * centre, which fills its list of weak references. Painted images stay in cache_ until a design is
 * loaded or cleared, while askedKeys_ remembers requested keys across designs.
 */
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Resources.h"
#include "platform/ui/TabView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/imaging/KVZRProfile.h"

#include <fnmatch.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Holds the skin weakly, so being current does not keep it alive; its owner must. currentSkin
// fills this in.
std::weak_ptr<ZRSkin>& current() {
    static std::weak_ptr<ZRSkin> s;
    return s;
}
// Not an owner: the constructor sets it and the destructor resets it if it still names that skin,
// so it does not outlive its object.
ZRSkin* gLastMade = nullptr;

// Accepts exactly "#rrggbb" or "#rrggbbaa"; the end check refuses a text whose digits stop early.
// "#ff000080" reads as 0xff000080: shifting by 8 leaves 0xff0000 as the colour, and the low byte
// gives alpha 128 / 255, about 0.5.
std::optional<pf::Color> parseColor(const std::string& s) {
    if (s.size() != 7 && s.size() != 9) return std::nullopt;
    if (s[0] != '#') return std::nullopt;
    unsigned v = 0;
    auto r = std::from_chars(s.data() + 1, s.data() + s.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    if (s.size() == 9) return pf::Color::fromRGB(v >> 8, (v & 0xff) / 255.0);
    return pf::Color::fromRGB(v);
}

// The reverse of parseColor. The buffer fits the longest form exactly: "#", eight digits and the
// closing null. A component of 0.5 becomes 127.5, rounded to 128, written "80".
std::string colorText(const pf::Color& c, bool withAlpha) {
    auto byte = [](double v) { return unsigned(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char text[10];
    if (withAlpha)
        std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
    else
        std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue));
    return text;
}

// Converts the colours from the design's profile to sRGB, the space the screen is drawn in;
// false when the profile cannot convert RGB colours (they stay as written).
bool convertColorsToSRGB(const KVZRProfile& profile, const std::vector<pf::Color*>& colors) {
    if (colors.empty()) return true;
    if (!profile.isRGB()) return false;
    if (profile.is_sRGBProfile()) return true;
    // All colours go through the profile in one pass, as a bitmap one pixel high with a pixel per
    // colour. 16 bits per channel keep rounding small, and alpha takes no part.
    auto in = ZRBitmap::create(int(colors.size()), 1, 3, 16);
    if (!in) return false;
    auto* px = reinterpret_cast<uint16_t*>(in->row(0));
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const pf::Color& c = *colors[i];
        px[3 * i] = uint16_t(std::lround(std::clamp(c.red, 0.0, 1.0) * 65535));
        px[3 * i + 1] = uint16_t(std::lround(std::clamp(c.green, 0.0, 1.0) * 65535));
        px[3 * i + 2] = uint16_t(std::lround(std::clamp(c.blue, 0.0, 1.0) * 65535));
    }
    auto out = profile.convertBitmapToSRGB(*in);
    if (!out) return false;
    const auto* converted = reinterpret_cast<const uint16_t*>(out->row(0));
    // The colours are written only after the conversion succeeded, so a false result leaves every
    // one of them as it was.
    for (std::size_t i = 0; i < colors.size(); ++i) {
        colors[i]->red = converted[3 * i] / 65535.0;
        colors[i]->green = converted[3 * i + 1] / 65535.0;
        colors[i]->blue = converted[3 * i + 2] / 65535.0;
    }
    return true;
}

// Below 1, k scales towards black; from 1 up, it moves each component that share of the way to
// white. For 0.5, k = 0.82 gives 0.41 and k = 1.12 gives 0.5 + 0.5 * 0.12 = 0.56. Alpha is kept.
pf::Color shade(pf::Color c, double k) {
    auto f = [&](double v) { return std::clamp(k >= 1 ? v + (1 - v) * (k - 1) : v * k, 0.0, 1.0); };
    return pf::Color{f(c.red), f(c.green), f(c.blue), c.alpha};
}

bool has(const std::string& key, const char* part) { return key.find(part) != std::string::npos; }

// The shading a key's state asks for.
pf::Color stateColor(const std::string& key, pf::Color c) {
    // Pushed wins over hover, but the inactive and disabled effects add to either: a pushed,
    // inactive key scales by 0.82 * 0.94, about 0.77.
    if (has(key, "_PUSHED")) c = shade(c, 0.82);
    else if (has(key, "_HOVER")) c = shade(c, 1.12);
    if (has(key, "_INACTIVE")) c = shade(c, 0.94);
    if (has(key, "_DISABLE")) c.alpha *= 0.45;
    return c;
}

using PaletteRole = std::optional<pf::Color> pf::InterfaceColors::*;

// Both the parser and the profile conversion go through this table, so a role added here is read
// and converted without further changes.
const std::map<std::string, PaletteRole>& paletteRoles() {
    static const std::map<std::string, PaletteRole> roles = {
        {"window", &pf::InterfaceColors::window},
        {"windowText", &pf::InterfaceColors::windowText},
        {"base", &pf::InterfaceColors::base},
        {"alternateBase", &pf::InterfaceColors::alternateBase},
        {"text", &pf::InterfaceColors::text},
        {"button", &pf::InterfaceColors::button},
        {"buttonText", &pf::InterfaceColors::buttonText},
        {"highlight", &pf::InterfaceColors::highlight},
        {"highlightedText", &pf::InterfaceColors::highlightedText},
        {"disabledText", &pf::InterfaceColors::disabledText},
        {"placeholderText", &pf::InterfaceColors::placeholderText},
        {"toolTipBase", &pf::InterfaceColors::toolTipBase},
        {"toolTipText", &pf::InterfaceColors::toolTipText},
        {"link", &pf::InterfaceColors::link},
    };
    return roles;
}

// The palette role a design line names; null when none.
PaletteRole paletteRole(const std::string& name) {
    const auto& roles = paletteRoles();
    auto it = roles.find(name);
    return it == roles.end() ? nullptr : it->second;
}

// Hands the change to every skinnable view under `v` not told yet, and redraws them all.
void reskinViewTree(pf::View& v, const pf::Notification& note, std::set<const void*>& told) {
    // The set is shared with notifySkinIsChanged, so a view that was also announced handles the
    // change once. It is still redrawn and its subviews are still visited.
    if (auto* s = dynamic_cast<ZRSkinnable*>(&v); s && told.insert(s).second) s->handleSkinChanged(note);
    v.setNeedsDisplay();
    // A copy, so that a handler further down may add or remove subviews of this view while the
    // loop runs.
    const auto subviews = v.subviews();
    for (const auto& sub : subviews)
        if (sub) reskinViewTree(*sub, note, told);
    // A tab view holds only its shown page; the others follow too.
    if (auto* tab = dynamic_cast<pf::TabView*>(&v))
        for (const auto& item : tab->tabViewItems())
            if (item && item->view() && !item->view()->superview()) reskinViewTree(*item->view(), note, told);
}

} // namespace

// Needs the owning pointer, so it cannot be called usefully before the object is held by one. With
// no skin alive, no skin records the announcement; a view can still be reached later through its
// window's view tree.
void ZRSkinnable::notifyControlIsCreated(const std::shared_ptr<pf::Object>& self) {
    if (!self) return;
    pf::Dictionary info{{kZRSKeyControl, pf::Value(self)}, {kZRSKeySelector, pf::Value("handleSkinChanged:")}};
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kZRSkinControlIsCreated, self.get(), info);
}

ZRSkin::ZRSkin() {
    // The objects announced so far keep hearing changes from the skin that replaces the old one.
    if (gLastMade) controls_ = gLastMade->controls_;
    // Must follow the copy above, which reads the previous skin through the same pointer. A raw
    // pointer is used because weak_from_this yields nothing until construction is over and a
    // shared pointer owns the skin.
    gLastMade = this;
    observe();
}

ZRSkin::~ZRSkin() {
    // The observer block captures this skin's address, so it has to be removed before the object
    // goes.
    pf::NotificationCenter::defaultCenter().removeObserver(token_);
    if (gLastMade == this) gLastMade = nullptr;
}

std::shared_ptr<ZRSkin> ZRSkin::currentSkin() {
    // The remembered skin counts only while it is also the one made last; after a newer skin is
    // made, the branch below looks that one up and remembers it. A skin that no shared pointer
    // owns gives null.
    if (auto s = current().lock(); s && s.get() == gLastMade) return s;
    if (gLastMade) {
        auto s = std::dynamic_pointer_cast<ZRSkin>(gLastMade->weak_from_this().lock());
        if (s) current() = s;
        return s;
    }
    return nullptr;
}

void ZRSkin::observe() {
    token_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kZRSkinControlIsCreated, nullptr, [this](const pf::Notification& n) {
            pf::ObjectRef control = n.userInfo().count(kZRSKeyControl) ? n.userInfo().at(kZRSKeyControl).objectValue() : nullptr;
            if (!control) return;
            // Dead entries are dropped on each announcement, which keeps the list from growing as
            // controls come and go. The loop after it ignores an object announced twice.
            controls_.erase(std::remove_if(controls_.begin(), controls_.end(), [](auto& w) { return w.expired(); }), controls_.end());
            for (auto& w : controls_)
                if (w.lock() == control) return;
            controls_.push_back(control);
        });
}

// A name with no design of its own falls back to "tsb", and so does a name containing a slash,
// even when a file was found for it.
std::string ZRSkin::designFilePath(const std::string& name) {
    // Designs live in the resources' "Skins" folder.
    std::string p = pf::Resources::pathForResource_ofType("Skins/" + name, "zrs");
    return p.empty() || name.find('/') != std::string::npos ? pf::Resources::pathForResource_ofType("Skins/tsb", "zrs") : p;
}

// The palette, the asked keys and the announced objects are kept.
void ZRSkin::clear() {
    design_.clear();
    colors_.clear();
    rules_.clear();
    cache_.clear();
}

// Everything is gathered in local variables and moved into the members at the end, so an early
// return with an error leaves the previous design untouched. Palette roles the file does not name
// end up unset and are not inherited from the design before.
pf::Status ZRSkin::loadSkinWithContentsOfFile_colorProfileFile(const std::string& path, const std::string& profilePath) {
    std::ifstream in(path);
    if (!in) return pf::Status(pf::Error::withMessage("cannot read the skin design " + path));
    std::string line, design;
    std::map<unsigned, pf::Color> colors;
    pf::InterfaceColors palette;
    std::vector<Rule> rules;
    int number = 0;
    bool header = false;
    auto bad = [&](const std::string& why) {
        return pf::Status(pf::Error::withMessage(path + ":" + std::to_string(number) + ": " + why));
    };
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so error messages give the line's real position
        // in the file.
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        // The first line that is neither blank nor a comment must be "zrs 1"; entries before it
        // are refused.
        if (!header) {
            std::string version;
            words >> version;
            if (word != "zrs" || version != "1") return bad("not a skin design");
            header = true;
        } else if (word == "design") {
            words >> design;
        } else if (word == "color") {
            std::string id, col;
            words >> id >> col;
            unsigned v = 0;
            // The "0x" is skipped by hand because from_chars does not accept a prefix:
            // "0x10000001" and "10000001" name the same ID. When an ID is listed twice, the later
            // colour wins.
            auto r = std::from_chars(id.data() + (id.rfind("0x", 0) == 0 ? 2 : 0), id.data() + id.size(), v, 16);
            auto c = parseColor(col);
            if (r.ec != std::errc() || !c) return bad("bad colour");
            colors[v] = *c;
        } else if (word == "palette") {
            std::string role, col;
            words >> role >> col;
            auto member = paletteRole(role);
            auto c = parseColor(col);
            if (!member || !c) return bad("bad palette colour");
            palette.*member = *c;
        } else if (word == "image") {
            Rule rule;
            std::string size;
            words >> rule.pattern >> rule.kind >> size;
            // The size is split at the first "x" and may have fractions: "24x16.5" gives width 24
            // and height 16.5. Zero and negative sizes are refused, so painting can divide by
            // them.
            auto x = size.find('x');
            double w = 0, h = 0;
            if (x == std::string::npos || std::from_chars(size.data(), size.data() + x, w).ec != std::errc() ||
                std::from_chars(size.data() + x + 1, size.data() + size.size(), h).ec != std::errc() || w <= 0 || h <= 0)
                return bad("bad image size");
            rule.size = pf::Size{w, h};
            std::string kv;
            while (words >> kv) {
                // Split at the first "=", so a value may contain more of them. It cannot contain
                // spaces, since the line is read word by word.
                auto eq = kv.find('=');
                if (eq == std::string::npos) return bad("bad parameter");
                rule.params[kv.substr(0, eq)] = kv.substr(eq + 1);
            }
            // File order is kept because the first matching rule wins: a specific pattern has to
            // stand before a general one that also covers its keys.
            rules.push_back(std::move(rule));
        } else {
            return bad("unknown entry " + word);
        }
    }
    if (!header) return pf::Status(pf::Error::withMessage(path + ": empty skin design"));
    // The design's colours are in the profile's space (sRGB without one).
    if (!profilePath.empty()) {
        std::vector<pf::Color*> all;
        for (auto& [id, c] : colors) all.push_back(&c);
        for (const auto& [name, member] : paletteRoles())
            if (auto& c = palette.*member) all.push_back(&*c);
        // Rule parameters are stored as text, so their colours are parsed into this list,
        // converted there and written back. Whatever reads as a colour is converted, whatever the
        // parameter is called; a radius of "4" does not and is left alone. The list is filled
        // completely before the next loop takes addresses into it, as growing would move its
        // elements.
        std::vector<std::pair<std::string*, pf::Color>> ruleColors;
        for (auto& rule : rules)
            for (auto& [name, value] : rule.params)
                if (auto c = parseColor(value)) ruleColors.emplace_back(&value, *c);
        for (auto& [text, c] : ruleColors) all.push_back(&c);
        auto profile = KVZRProfile::colorSyncProfileWithFile(profilePath);
        if (!profile || !convertColorsToSRGB(*profile, all))
            std::fprintf(stderr, "%s: the colour profile %s cannot convert RGB colours; they are taken as sRGB\n",
                         path.c_str(), profilePath.c_str());
        // The length of the old text decides whether alpha is written, so a seven-character colour
        // stays in that form.
        for (auto& [text, c] : ruleColors) *text = colorText(c, text->size() == 9);
    }
    design_ = design;
    colors_ = std::move(colors);
    palette_ = palette;
    rules_ = std::move(rules);
    // Images in the cache were painted by the old rules and must not be served for the new ones.
    cache_.clear();
    return pf::Status();
}

void ZRSkin::notifySkinIsChanged() {
    // Holds a reference during the round, so a handler that lets go of the skin does not destroy
    // it in the middle of this method.
    auto keep = weak_from_this().lock();
    // The palette goes first, so that handlers already find the new interface colours in place.
    pf::Color::setInterfaceColors(palette_);
    // skinInfo paints every known key that has a rule and is not cached yet, so the first notice
    // after a load does most of the drawing.
    pf::Notification note(kZRSkinChangeSkin, this, pf::Dictionary{{kZRSKeySkin, pf::Value(keep)}, {kZRSKeySkinInfo, pf::Value(skinInfo())}});
    pf::NotificationCenter::defaultCenter().postNotification(note);
    std::set<const void*> told;
    // Works on a copy, because a handler may create controls whose announcements change controls_
    // during the loop.
    auto controls = controls_;
    for (auto& w : controls)
        if (auto c = w.lock())
            if (auto* s = dynamic_cast<ZRSkinnable*>(c.get()); s && told.insert(s).second) s->handleSkinChanged(note);
    // Comes after the announced objects and passes on the same set, so this walk informs only the
    // views not reached above.
    for (pf::Window* window : pf::Application::sharedApplication().windows())
        if (window && window->contentView()) reskinViewTree(*window->contentView(), note, told);
}

std::size_t ZRSkin::numberOfControls() const {
    return std::count_if(controls_.begin(), controls_.end(), [](auto& w) { return !w.expired(); });
}

// Empty both when there is no current skin and when its design does not list the ID; callers need
// a colour of their own for that case.
std::optional<pf::Color> ZRSkin::currentTextColor() {
    auto skin = currentSkin();
    return skin ? skin->colorWithInfoID(kTextColorID) : std::nullopt;
}

std::optional<pf::Color> ZRSkin::colorWithInfoID(unsigned id) const {
    auto it = colors_.find(id);
    if (it == colors_.end()) return std::nullopt;
    return it->second;
}

bool ZRSkin::hasImageForSkinKey(const std::string& key) const {
    // Patterns are shell wildcards matched against the whole key: "BTN_*" covers "BTN_OK_PUSHED"
    // but not "MY_BTN_OK".
    for (auto& r : rules_)
        if (fnmatch(r.pattern.c_str(), key.c_str(), 0) == 0) return true;
    return false;
}

const std::vector<std::string>& ZRSkin::skinKeys() {
    // Runs on the first call only; later changes to the resource are not seen, and an unreadable
    // file leaves the list empty for the life of the process.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        std::ifstream in(pf::Resources::pathForResource_ofType("ZRSkinKeys", "txt"));
        for (std::string k; std::getline(in, k);)
            if (!k.empty()) out.push_back(k);
        return out;
    }();
    return keys;
}

pf::Dictionary ZRSkin::skinInfo() const {
    // A set of its own merges both sources without duplicates, and stays fixed while
    // imageForSkinKey adds to askedKeys_ in the loop. Keys that no rule paints are left out of the
    // result.
    std::set<std::string> keys(skinKeys().begin(), skinKeys().end());
    keys.insert(askedKeys_.begin(), askedKeys_.end());
    pf::Dictionary info;
    for (auto& k : keys)
        if (auto img = imageForSkinKey(k)) info[k] = pf::Value(std::static_pointer_cast<pf::Object>(img));
    return info;
}

pf::ImageRef ZRSkin::imageForSkinKey(const std::string& key) const {
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    // Recorded before a rule is looked for, so a key this design cannot paint still appears in
    // skinInfo once a later design can. The null result itself is not cached.
    askedKeys_.insert(key);
    const Rule* rule = nullptr;
    for (auto& r : rules_)
        if (fnmatch(r.pattern.c_str(), key.c_str(), 0) == 0) {
            rule = &r;
            break;
        }
    if (!rule) return nullptr;
    // A missing or unreadable parameter takes the fallback, and the state shading applies to that
    // as well, so pushed and disabled keys look different even with no colours given.
    auto param = [&](const char* name, pf::Color fallback) {
        auto it = rule->params.find(name);
        auto c = it == rule->params.end() ? std::nullopt : parseColor(it->second);
        return stateColor(key, c.value_or(fallback));
    };
    auto img = pf::Image::imageWithSize(rule->size, 2.0);
    img->lockFocus();
    auto* g = pf::GraphicsContext::current();
    pf::Rect b(0, 0, rule->size.width, rule->size.height);
    const std::string& kind = rule->kind;
    // Searched anywhere in the key. "_INACTIVE" does not count as "_ACTIVE", because the
    // underscore must stand directly before the word.
    bool on = has(key, "_ON") || has(key, "_ACTIVE");
    if (kind == "part" || kind == "bar") {
        pf::Color top = param("top", pf::Color::whiteColor()), bottom = param("bottom", pf::Color::lightGrayColor());
        pf::Color border = param("border", pf::Color::grayColor());
        // Applied on top of the state shading: a white top on a pushed, switched-on part becomes
        // 0.82 * 0.88, about 0.72. The border is not darkened here.
        if (on && kind == "part" && !has(key, "SAUCE_LIST")) {
            top = shade(top, 0.88);
            bottom = shade(bottom, 0.88);
        }
        double radius = 0;
        // Without a readable number the radius stays 0 and the corners are square.
        if (auto it = rule->params.find("radius"); it != rule->params.end()) std::from_chars(it->second.data(), it->second.data() + it->second.size(), radius);
        // Left parts round their left corners, right parts their right ones; a centre part
        // has no side edges at all (it is stretched).
        bool left = has(key, "_LEFT"), right = has(key, "_RIGHT");
        pf::Rect shape = b;
        // How far a shape runs past the image so that the unwanted corners and edge fall outside
        // it. With radius 4 this is 10: a left part 20 wide gets a shape from 0 to 30, a right
        // part one from -10 to 20, a centre part one from -10 to 30. A bar naming neither side
        // keeps all four corners.
        double over = radius * 2 + 2;
        if (left) shape = pf::Rect(0, 0, b.width() + over, b.height());
        else if (right) shape = pf::Rect(-over, 0, b.width() + over, b.height());
        else if (kind == "part") shape = pf::Rect(-over, 0, b.width() + over * 2, b.height());
        auto path = pf::BezierPath::bezierPathWithRoundedRect_xRadius_yRadius(shape.inset(0.5, 0.5), radius, radius);
        g->saveGraphicsState();
        g->clipToPath(path);
        // Two bands per unit of height: a height of 24 gives 48. The divisor below is held at 1 or
        // more, so a single band does not divide by zero.
        int steps = int(b.height() * 2);
        for (int i = 0; i < steps; ++i) {
            double t = double(i) / std::max(1, steps - 1);
            pf::Color c{top.red + (bottom.red - top.red) * t, top.green + (bottom.green - top.green) * t,
                        top.blue + (bottom.blue - top.blue) * t, top.alpha + (bottom.alpha - top.alpha) * t};
            g->setFillColor(c);
            // y grows upwards here, so band 0, in the top colour, gets the highest position: for
            // height 2 the four bands start at 1.5, 1, 0.5 and 0. The extra 0.01 makes neighbours
            // overlap and hides seams.
            g->fillRect(pf::Rect(0, b.height() - (i + 1) * b.height() / steps, b.width(), b.height() / steps + 0.01));
        }
        // The clip has to end before the border is stroked, or the outer half of the line would be
        // cut off.
        g->restoreGraphicsState();
        g->setStrokeColor(border);
        g->strokePath(path);
    } else if (kind == "frame") {
        g->setFillColor(param("fill", pf::Color::whiteColor()));
        g->fillRect(b);
        g->setFillColor(param("border", pf::Color::grayColor()));
        // Only the sides named in the key get a line, each one unit thick; a corner key with
        // "_TOP" and "_LEFT" gets both, and a key naming none shows just the fill.
        bool l = has(key, "_LEFT"), r = has(key, "_RIGHT"), t = has(key, "_TOP"), bo = has(key, "_BOTTOM");
        if (l) g->fillRect(pf::Rect(0, 0, 1, b.height()));
        if (r) g->fillRect(pf::Rect(b.width() - 1, 0, 1, b.height()));
        if (t) g->fillRect(pf::Rect(0, b.height() - 1, b.width(), 1));
        if (bo) g->fillRect(pf::Rect(0, 0, b.width(), 1));
    } else if (kind == "check") {
        auto box = pf::BezierPath::bezierPathWithRoundedRect_xRadius_yRadius(b.inset(1, 1), 2, 2);
        g->setFillColor(param("fill", pf::Color::whiteColor()));
        g->fillPath(box);
        g->setStrokeColor(param("border", pf::Color::grayColor()));
        g->strokePath(box);
        if (on) {
            pf::BezierPath mark;
            mark.moveToPoint(pf::Point{b.width() * 0.22, b.height() * 0.5});
            mark.lineToPoint(pf::Point{b.width() * 0.42, b.height() * 0.28});
            mark.lineToPoint(pf::Point{b.width() * 0.8, b.height() * 0.76});
            mark.setLineWidth(2);
            g->setStrokeColor(param("mark", pf::Color::blackColor()));
            g->strokePath(mark);
        }
    } else if (kind == "disclosure") { // a triangle: pointing down when open, right when closed
        pf::BezierPath t;
        double w = b.width(), h = b.height();
        if (has(key, "_OPEN")) {
            t.moveToPoint(pf::Point{w * 0.2, h * 0.7});
            t.lineToPoint(pf::Point{w * 0.8, h * 0.7});
            t.lineToPoint(pf::Point{w * 0.5, h * 0.25});
        } else {
            t.moveToPoint(pf::Point{w * 0.3, h * 0.2});
            t.lineToPoint(pf::Point{w * 0.3, h * 0.8});
            t.lineToPoint(pf::Point{w * 0.75, h * 0.5});
        }
        t.closePath();
        g->setFillColor(param("fill", pf::Color::darkGrayColor()));
        g->fillPath(t);
    } else if (kind == "line") {
        g->setFillColor(param("color", pf::Color::grayColor()));
        g->fillRect(b);
    } else if (kind == "picture") { // an image resource of the application, fitted and centred
        auto it = rule->params.find("name");
        auto picture = it == rule->params.end() ? nullptr : pf::Image::imageNamed(it->second);
        // A missing or empty picture leaves the image blank, but it is still returned and cached.
        if (picture && picture->size().width > 0 && picture->size().height > 0) {
            const pf::Size s = picture->size();
            // The smaller ratio fits both directions: a 32x16 picture in a 16x16 image scales by
            // 0.5 to 16x8 and starts at y = 4. Small pictures are enlarged the same way.
            const double scale = std::min(b.width() / s.width, b.height() / s.height);
            const double w = s.width * scale, h = s.height * scale;
            g->drawImage(*picture, pf::Rect((b.width() - w) / 2, (b.height() - h) / 2, w, h), pf::Rect(),
                         pf::CompositingOperation::SourceOver, 1.0);
        }
    } else { // icon: a rounded badge with the initial of the key's last word
        // Every kind not named above ends here, since loading does not check the kind.
        auto badge = pf::BezierPath::bezierPathWithRoundedRect_xRadius_yRadius(b.inset(1, 1), b.width() / 5, b.height() / 5);
        g->setFillColor(param("fill", pf::Color::blueColor()));
        g->fillPath(badge);
        std::string word = key;
        // Each suffix is removed at most once and only from the end, in this order:
        // "X_SAVE_ICON_BTN_OFF" loses "_OFF", "_BTN" and "_ICON", leaving "X_SAVE" and the letter
        // "S". With no underscore left, or nothing after it, the badge shows "?".
        for (const char* s : {"_NORMAL", "_OFF", "_ON", "_BTN", "_ICON"})
            if (auto p = word.rfind(s); p != std::string::npos && p + std::string(s).size() == word.size()) word.erase(p);
        auto us = word.rfind('_');
        std::string letter = us == std::string::npos || us + 1 >= word.size() ? "?" : word.substr(us + 1, 1);
        pf::TextAttributes a;
        a.font = pf::Font::boldSystemFontOfSize(std::max(6.0, b.height() * 0.55));
        a.color = param("glyph", pf::Color::whiteColor());
        a.alignment = pf::TextAlignment::Center;
        double h = a.font.lineHeight();
        // The rectangle is one line high and centred on the badge, which places the letter in the
        // middle vertically; the alignment does so horizontally.
        g->drawStringInRect(letter, pf::Rect(0, b.midY() - h / 2, b.width(), h), a);
    }
    img->unlockFocus();
    // Stored only once drawing has ended. Later requests get this same shared image, so a caller
    // that draws into it would change it for the others.
    cache_[key] = img;
    return img;
}

pf::Font ZRSkin::controlFont() { return pf::Font::systemFontOfSize(pf::Font::smallSystemFontSize()); }

// The preferred colour is kept whenever it reaches the threshold, even if black or white would
// contrast more. On a tie between those two, black is taken.
pf::Color ZRSkin::readableTextColor(const pf::Color& preferred, const pf::Color& background) {
    using pf::Color;
    if (Color::contrastRatio(preferred, background) >= Color::kReadableTextContrast) return preferred;
    const Color black = Color::blackColor(), white = Color::whiteColor();
    return Color::contrastRatio(black, background) >= Color::contrastRatio(white, background) ? black : white;
}
