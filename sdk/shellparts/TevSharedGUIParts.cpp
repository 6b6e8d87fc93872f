#include "sdk/shellparts/TevSharedGUIParts.h"

#include "sdk/ui/ZRSkin.h"

TevSharedGUIParts::TevSharedGUIParts()
{
    skinToken_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kZRSkinChangeSkin, nullptr, [this](const pf::Notification&) { images_.clear(); });
}

TevSharedGUIParts::~TevSharedGUIParts() { pf::NotificationCenter::defaultCenter().removeObserver(skinToken_); }

pf::ImageRef TevSharedGUIParts::imageForSkinKey(const std::string& key)
{
    if (auto it = images_.find(key); it != images_.end())
        return it->second;
    auto skin = ZRSkin::currentSkin();
    pf::ImageRef image = skin ? skin->imageForSkinKey(key) : nullptr;
    if (image)
        images_[key] = image;
    return image;
}

pf::Font TevSharedGUIParts::labelFont(double size) { return pf::Font::labelFontOfSize(size); }

pf::Font TevSharedGUIParts::boldLabelFont(double size) { return pf::Font::boldSystemFontOfSize(size); }
