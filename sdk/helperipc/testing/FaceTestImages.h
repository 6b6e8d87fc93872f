// Test pictures of the face requests, for both sides of the face helper (its
// engines and its client) and their benchmark: the three-face photograph of
// testdata as an image record. Tests and benchmarks only; needs OpenCV's codecs.
#pragma once

#include "sdk/helperipc/TevFaceRecognizerImage.h"
#include "sdk/helperipc/testing/FaceTestPaths.h"

#include <opencv2/imgcodecs.hpp>

#include <memory>
#include <string>

inline std::shared_ptr<TevFaceRecognizerImage> recordOfMat(const cv::Mat& bgr, int subSample = 1)
{
    auto img = std::make_shared<TevFaceRecognizerImage>();
    TevFaceRecognizerImage::SourcePixels s;
    s.pixels = bgr.data;
    s.width = bgr.cols;
    s.height = bgr.rows;
    s.bytesPerRow = static_cast<std::uint32_t>(bgr.step[0]);
    s.bytesPerPixel = 3;
    s.colorType = 2; // byte 0 blue
    img->setImageDataWithPixels_subSample(&s, subSample);
    return img;
}

inline std::shared_ptr<TevFaceRecognizerImage> faceTestPhoto(int subSample = 1)
{
    cv::Mat m = cv::imread(faceTestPhotoPath(), cv::IMREAD_COLOR);
    if (m.empty())
        return nullptr;
    return recordOfMat(m, subSample);
}
