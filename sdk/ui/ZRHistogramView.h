// ZRHistogramView: the histogram of an image, shown one channel at a time.
//
// Channels: 0 red, green and blue over one another, 1 red, 2 green, 3 blue,
// 4 luminance (Rec. 601 weights). The counts are taken when an image is given, a
// pf::Image or an ITevImage of 8 or 16 bits per sample, in 256 bins per component;
// large images are sampled on a grid of at most 512 x 512 pixels. A channel chosen
// through the channel items (tags 1000-1004 for channels 0-4) is posted as
// "zrHistogramViewDidChangeVisibleChannelNotification" (object: the view);
// setVisibleChannel itself posts nothing, so views that follow each other do not
// echo. Optional highlight and shadow zones tint the outer bins, a frame outlines
// the plate. Main thread only.
#pragma once

#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"
#include "sdk/imaging/ITevImage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

inline const char* const kZRHistogramViewDidChangeVisibleChannelNotification =
    "zrHistogramViewDidChangeVisibleChannelNotification";

class ZRHistogramView : public pf::View {
public:
    enum Component { Red = 0, Green = 1, Blue = 2, Luminance = 3 };
    static constexpr int kChannelCount = 5;
    static constexpr long kFirstChannelItemTag = 1000;
    static constexpr int kBinCount = 256;
    // Bins at each end that count as shadow and highlight.
    static constexpr int kZoneBins = 8;

    explicit ZRHistogramView(const pf::Rect& frame = pf::Rect());
    ~ZRHistogramView() override;
    std::string className() const override { return "ZRHistogramView"; }

    // The image whose histogram is shown; nil empties it.
    void setImage(const pf::ImageRef& image);
    const pf::ImageRef& image() const { return image_; }
    // The same from an image interface (a reference is held until the next image).
    void setITevImage(ITevImage* image);
    ITevImage* getITevImage() const { return tevImage_; }
    bool hasHistogram() const { return total_ > 0; }
    // Count of one component's bin, and the number of pixels counted.
    std::uint64_t countOfBin(Component c, int bin) const;
    std::uint64_t sampleCount() const { return total_; }

    int visibleChannel() const { return channel_; }
    // Any value is kept; values outside 0-4 draw the luminance.
    void setVisibleChannel(int channel);
    // The user's choice: sets the channel, marks the item and posts the notification.
    void selectVisibleChannel(int channel);

    bool drawHiliteShadowZone() const { return zones_; }
    void setDrawHiliteShadowZone(bool on) { zones_ = on; setNeedsDisplay(); }
    bool drawFrame() const { return frameLine_; }
    void setDrawFrame(bool on) { frameLine_ = on; setNeedsDisplay(); }

    // Fills a pop-up with one item per channel (tags 1000-1004) whose choice selects
    // that channel of this view; a pull-down keeps its first item as its title. The
    // item of the current channel is marked.
    void addHistogramOptionIntoPopUpButton(pf::PopUpButton& popup);

    void draw(const pf::Rect& dirty) override;

protected:
    // The plate the histogram is drawn in (the bounds less the frame line).
    pf::Rect plateRect() const;
    // Paints one component's counts scaled to the plate, in a colour.
    void drawCounts(const pf::Rect& plate, Component c, const pf::Color& colour) const;
    void markChannelItems();

private:
    void clearCounts();
    void countTevImage(ITevImage* image);

    pf::ImageRef image_;
    ITevImage* tevImage_ = nullptr;
    std::array<std::array<std::uint64_t, kBinCount>, 4> counts_{};
    std::uint64_t total_ = 0;
    int channel_ = 0;
    bool zones_ = false, frameLine_ = false;
    std::weak_ptr<pf::PopUpButton> popup_;
};
