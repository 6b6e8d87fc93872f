/*
 * Looks the key's image up once, when the key is set.
 */
#include "sdk/ui/TevSkinImageView.h"

#include "sdk/ui/TevSkinImageComposer.h"

void TevSkinImageView::setSkinKey(const std::string& key)
{
    key_ = key;
    setImage(TevSkinImageComposer::skinImageComposerWithSkinKey(key)->image());
}
