// TevSharedGUIParts: images and fonts that many views share.
//
// Skin images are taken from the current skin once per key and kept until the
// skin changes ("ZRSkinChangeSkin" empties the cache). Fonts are made once per size.
#pragma once

#include "platform/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <map>
#include <memory>
#include <string>

class TevSharedGUIParts : public pf::Object {
public:
    TevSharedGUIParts();
    ~TevSharedGUIParts() override;
    std::string className() const override { return "TevSharedGUIParts"; }

    // Null when the current skin paints no such key.
    pf::ImageRef imageForSkinKey(const std::string& key);
    std::size_t cachedImageCount() const { return images_.size(); }
    pf::Font labelFont(double size);
    pf::Font boldLabelFont(double size);

private:
    std::map<std::string, pf::ImageRef> images_;
    pf::ObserverToken skinToken_;
};
