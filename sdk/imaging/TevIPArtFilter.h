// TevIPFilterArt (filter 54): the art filters, picture looks applied after the
// development. Modes:
//   1 Pop Art        strong colours and contrast
//   2 Soft Focus     the picture blended with a blurred copy
//   3 Pale & Light   lifted, paler colours
//   5 Grainy Film    high-contrast monochrome with film grain
//   6 Pin Hole       dark corners, stronger colours
//   9 Diorama        a sharp band across the picture, blurred above and below
//  36 Vintage        warm, faded colours with soft dark corners
// The diorama band runs across the picture as it is seen: setImageAngle gives the
// turn (degrees) from the stored pixels to the seen picture, and the band's centre
// (setInterestPoint, 0 top to 1 bottom of the seen picture, 0.5 by default). Grain
// is a fixed pattern of the full-size pixel grid, so a file develops alike each time.
// Works on 8- and 16-bit RGB(A); other layouts answer kTevErrNoInterface.
#pragma once

#include "sdk/imaging/TevIPFilter.h"

#include <vector>

class TevIPFilterArt final : public TevIPFilter {
public:
    static const std::vector<int32_t>& supportedModes();
    static bool isSupportedMode(int32_t mode);

    int32_t filterID() const override { return kTevFilterArt; }
    void setArtType(int32_t mode) { mode_ = mode; }
    int32_t artType() const { return mode_; }
    void setImageAngle(int32_t degrees) { angle_ = ((degrees % 360) + 360) % 360; }
    int32_t imageAngle() const { return angle_; }
    void setInterestPoint(double centre) { centre_ = centre; }
    double interestPoint() const { return centre_; }
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override;

private:
    int32_t mode_ = 0, angle_ = 0;
    double centre_ = 0.5;
};
