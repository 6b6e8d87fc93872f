// TevThumbnailCellImages: the small skin images every thumbnail cell draws (the
// favourite and upload flags, the sound-link mark, the group button), made once by
// the application and shared by every view. A cell draws its own shape where an
// image is missing, or when no set is installed.
#pragma once

#include "sdk/ui/TevImageComposer.h"

#include <memory>

class TevThumbnailCellImages {
public:
    virtual ~TevThumbnailCellImages() = default;
    virtual TevImageComposerRef favoriteFlagIcon() const = 0;
    virtual TevImageComposerRef uploadFlagIcon() const = 0;
    virtual TevImageComposerRef linkSoundIcon() const = 0;
    virtual TevImageComposerRef groupIcon() const = 0;

    // The set the cells use (not retained; the application keeps it).
    static void setShared(const std::shared_ptr<TevThumbnailCellImages>& images);
    static std::shared_ptr<TevThumbnailCellImages> shared();
};
