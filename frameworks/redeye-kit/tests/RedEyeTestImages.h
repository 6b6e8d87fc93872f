// Images with drawn red discs for the red-eye tests of the kit, the wrapper,
// the proxy and the filter.
#pragma once

#include "sdk/imaging/ITevImage.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <string>

// Releases an image at the end of a scope.
struct ImageRef {
    ITevImage* p;
    explicit ImageRef(ITevImage* i = nullptr) : p(i) {}
    ~ImageRef()
    {
        if (p)
            p->Release();
    }
    ImageRef(const ImageRef&) = delete;
    ImageRef& operator=(const ImageRef&) = delete;
    ITevImage* operator->() const { return p; }
};

struct RedDisc {
    int x, y, radius;
};

// A grey-brown picture with red discs (BGR).
inline cv::Mat picture(int w, int h, std::initializer_list<RedDisc> discs)
{
    cv::Mat m(h, w, CV_8UC3, cv::Scalar(70, 90, 110));
    for (const RedDisc& d : discs)
        cv::circle(m, cv::Point(d.x, d.y), d.radius, cv::Scalar(35, 30, 215), cv::FILLED, cv::LINE_8);
    return m;
}

// Share of the pixels of a disc that are still clearly red.
inline double redShare(const cv::Mat& bgr, const RedDisc& d)
{
    int red = 0, all = 0;
    for (int y = d.y - d.radius; y <= d.y + d.radius; ++y)
        for (int x = d.x - d.radius; x <= d.x + d.radius; ++x) {
            if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) > d.radius * d.radius)
                continue;
            if (x < 0 || y < 0 || x >= bgr.cols || y >= bgr.rows)
                continue;
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            ++all;
            red += (p[2] > 1.5 * std::max(p[0], p[1]) && p[2] > 80) ? 1 : 0;
        }
    return all ? double(red) / all : 0.0;
}

// A BGR picture as an image of the given colour type (2 BGR, 3 BGRA, 4 RGB, 5 RGBA).
inline ITevImage* imageOf(const cv::Mat& bgr, int colorType)
{
    ITevImage* img = nullptr;
    if (TevIP2_CreateImage(bgr.cols, bgr.rows, colorType, 8, &img) != kTevOK)
        return nullptr;
    void* px = nullptr;
    img->LockPixels(&px);
    const int bpp = (colorType == 3 || colorType == 5) ? 4 : 3;
    const bool swap = colorType >= 4;
    for (int y = 0; y < bgr.rows; ++y) {
        auto* d = static_cast<uint8_t*>(px) + y * img->GetBytesPerRow();
        const uint8_t* s = bgr.ptr<uint8_t>(y);
        for (int x = 0; x < bgr.cols; ++x, d += bpp, s += 3) {
            d[0] = swap ? s[2] : s[0];
            d[1] = s[1];
            d[2] = swap ? s[0] : s[2];
            if (bpp == 4)
                d[3] = 0x5A;
        }
    }
    img->UnlockPixels();
    return img;
}

inline cv::Mat matOf(ITevImage* img)
{
    const int type = img->GetColorType();
    const int bpp = (type == 3 || type == 5) ? 4 : 3;
    const bool swap = type >= 4;
    cv::Mat m(img->GetHeight(), img->GetWidth(), CV_8UC3);
    void* px = nullptr;
    img->LockPixels(&px);
    for (int y = 0; y < m.rows; ++y) {
        const auto* s = static_cast<const uint8_t*>(px) + y * img->GetBytesPerRow();
        uint8_t* d = m.ptr<uint8_t>(y);
        for (int x = 0; x < m.cols; ++x, s += bpp, d += 3) {
            d[0] = swap ? s[2] : s[0];
            d[1] = s[1];
            d[2] = swap ? s[0] : s[2];
        }
    }
    img->UnlockPixels();
    return m;
}
