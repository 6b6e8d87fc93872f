// ZRSkin: the current skin design: images of the user interface by skin key and
// colours by skin information ID.
//
// A design file (type "zrs", ours) lists colours, the desktop palette's colours of
// the design (standard controls, menus and dialogs) and rules that paint an image
// for every key matching a pattern, with the key's state suffix (_PUSHED, _HOVER,
// _DISABLE, _ON, _ACTIVE) shading it. loadSkinWithContentsOfFile reads a design;
// a design that cannot be read leaves the previous one in force. Skinnable
// objects announce themselves by posting "ZRSkinControlIsCreated" with the user
// info {"ZRSKeyControl": the object, "ZRSKeySelector": "handleSkinChanged:"};
// notifySkinIsChanged gives the application the design's palette, posts
// "ZRSkinChangeSkin" with the user info {"ZRSKeySkin": the skin, "ZRSKeySkinInfo":
// skinInfo()} and calls handleSkinChanged with it on every announced object still
// alive and on every skinnable view of the application's windows (pages of tab
// views not shown included), then redraws those windows. The most recently made
// skin is the current one; it takes over the objects announced to the one before.
#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Result.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

inline const char* const kZRSkinControlIsCreated = "ZRSkinControlIsCreated";
inline const char* const kZRSkinChangeSkin = "ZRSkinChangeSkin";
inline const char* const kZRSKeyControl = "ZRSKeyControl";
inline const char* const kZRSKeySelector = "ZRSKeySelector";
inline const char* const kZRSKeySkin = "ZRSKeySkin";
inline const char* const kZRSKeySkinInfo = "ZRSKeySkinInfo";

// An object that re-reads its images when the skin changes.
class ZRSkinnable {
public:
    virtual ~ZRSkinnable() = default;
    virtual void handleSkinChanged(const pf::Notification& note) = 0;
    // Posts "ZRSkinControlIsCreated" for `self` (which must be this object).
    static void notifyControlIsCreated(const std::shared_ptr<pf::Object>& self);
};

class ZRSkin : public pf::Object {
public:
    ZRSkin();
    ~ZRSkin() override;
    std::string className() const override { return "ZRSkin"; }
    static std::shared_ptr<ZRSkin> currentSkin();
    // The design file of a name in the resources; "tsb" when the name has none.
    static std::string designFilePath(const std::string& name);

    void setTasteIndex(int i) { tasteIndex_ = i; }
    int tasteIndex() const { return tasteIndex_; }
    pf::Status loadSkinWithContentsOfFile_colorProfileFile(const std::string& path, const std::string& profilePath = {});
    pf::Status loadDesign(const std::string& name) { return loadSkinWithContentsOfFile_colorProfileFile(designFilePath(name)); }
    const std::string& designName() const { return design_; }
    void notifySkinIsChanged();

    // Null when no rule paints the key.
    pf::ImageRef imageForSkinKey(const std::string& key) const;
    bool hasImageForSkinKey(const std::string& key) const;
    // The skin keys the application's views name (a resource of ours), read once.
    static const std::vector<std::string>& skinKeys();
    // Images by skin key: every key of skinKeys() and every key asked of this skin.
    pf::Dictionary skinInfo() const;
    std::optional<pf::Color> colorWithInfoID(unsigned id) const;
    // The palette of standard controls the design asks for ("palette <role> <#rgb>").
    const pf::InterfaceColors& interfaceColors() const { return palette_; }
    // The colour of skinned text (information ID kTextColorID) of the current skin.
    static constexpr unsigned kTextColorID = 0x10000001;
    static std::optional<pf::Color> currentTextColor();
    // The font of skinned controls' texts: check boxes, text fields and buttons alike.
    static pf::Font controlFont();
    // The preferred text colour when it reads well on the background (contrast at
    // least 4.5), otherwise black or white, whichever reads better.
    static pf::Color readableTextColor(const pf::Color& preferred, const pf::Color& background);

    // The announced objects still alive.
    std::size_t numberOfControls() const;

    struct Rule {
        std::string pattern, kind;
        pf::Size size;
        std::map<std::string, std::string> params;
    };

private:
    void observe();
    std::string design_;
    std::map<unsigned, pf::Color> colors_;
    pf::InterfaceColors palette_;
    std::vector<Rule> rules_;
    mutable std::map<std::string, pf::ImageRef> cache_;
    mutable std::set<std::string> askedKeys_; // outlives a new design
    std::vector<std::weak_ptr<pf::Object>> controls_;
    pf::ObserverToken token_;
    int tasteIndex_ = 0;

public:
    // Test accessors: called only by tests.
    void clear();
};
