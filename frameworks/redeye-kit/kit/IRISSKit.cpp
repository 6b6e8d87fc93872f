// The red-eye kit: a session image, red measured per pixel, pupils grown from a
// point or found inside the eyes of OpenCV's eye cascade, corrected by taking the
// red down to the mean of green and blue.
#include "frameworks/redeye-kit/kit/IRISS.h"
#include "platform/OpenCVCascades.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// Finds and corrects red pupils in pixels of 3 bytes, blue first, behind C functions that share
// the state of an IRISSSession. Manual work runs from IRISSSetBitmap through a detected or given
// circle to IRISSGetBitmap, and each correction first saves the rows it may touch, for a single
// undo. IRISSAutoCorrectBitmap works on the caller's pixels through a temporary session and leaves
// only its eyes, its count and the loaded cascade in the caller's session. Image rows count from
// the top everywhere; rowOf turns them into memory rows. Nothing here locks, so calls on one
// session must not overlap.
struct IRISSSession {
    std::vector<std::uint8_t> pixels; // packed rows of 3 * width bytes, memory order as given
    // The rows of the image before the last manual correction, from undoRow on.
    std::vector<std::uint8_t> undo;
    // A memory row, not an image row, so the undo copies back without asking for the row order. It
    // has a meaning only while undo is not empty.
    int undoRow = 0;
    int width = 0;
    int height = 0;
    bool topDown = true;
    bool haveDetected = false;
    IRISSCircle detected{};
    std::vector<IRISSCircle> autoEyes;
    int autoFeatures = 0;
    int timeoutMs = 0; // 0: no limit
    std::unique_ptr<cv::CascadeClassifier> eyeCascade;
};

namespace {

constexpr std::uint32_t kVersion = 0x011;
constexpr int kDetectLongSide = 1024;

// A pixel is red when its red clearly dominates green and blue.
inline bool isRed(const std::uint8_t* p)
{
    const int b = p[0], g = p[1], r = p[2];
    // Integer form of red > 1.6 x the larger of the others: against 100, a red of 160 fails (1600
    // > 1600) and 161 passes. The floor of 60 keeps out dark pixels, where tiny differences pass
    // the ratio: 5 against 3 gives 50 > 48.
    return r >= 60 && r * 10 > std::max(g, b) * 16;
}

// The looser test, used with override: red 130 over green and blue of 100 passes here but fails
// isRed, as 1300 is not above 1600.
inline bool isReddish(const std::uint8_t* p)
{
    return p[2] > std::max(p[0], p[1]);
}

// The mean never exceeds the larger of green and blue, so a corrected pixel fails both red tests
// and a second pass leaves it alone.
inline void correctPixel(std::uint8_t* p)
{
    const int mean = (p[0] + p[1]) / 2;
    if (p[2] > mean)
        p[2] = static_cast<std::uint8_t>(mean);
}

bool validGeometry(int width, int height, int bytesPerRow)
{
    // The row length test comes first for a reason: it bounds width x 3 by a 32-bit value, so the
    // product with height below it cannot overflow 64 bits.
    return width > 0 && height > 0 && static_cast<std::int64_t>(bytesPerRow) >= static_cast<std::int64_t>(width) * 3 &&
           static_cast<std::int64_t>(width) * 3 * height < (std::int64_t(1) << 34);
}

// Row of the session image that holds image row y (counted from the top).
inline std::uint8_t* rowOf(IRISSSession* s, int y)
{
    // With 50 rows stored bottom-up, image row 10 is memory row 39. The caller must keep y within
    // 0..height - 1.
    const int mem = s->topDown ? y : s->height - 1 - y;
    return s->pixels.data() + static_cast<std::size_t>(mem) * s->width * 3;
}

// Keeps the image rows a circle touches, so the correction can be undone.
void saveUndo(IRISSSession* s, const IRISSCircle& c)
{
    const int y0 = std::clamp(c.y - c.radius - 1, 0, s->height - 1);
    const int y1 = std::clamp(c.y + c.radius + 1, 0, s->height - 1);
    // Memory rows of image rows y0..y1 (reversed when the image is stored bottom-up).
    const int m0 = s->topDown ? y0 : s->height - 1 - y1;
    const int m1 = s->topDown ? y1 : s->height - 1 - y0;
    const std::size_t rowBytes = static_cast<std::size_t>(s->width) * 3;
    s->undoRow = m0;
    // Replaces any earlier undo, so only the last correction can be taken back. For 50 bottom-up
    // rows and a circle at y 10 with radius 7, image rows 2..18 are memory rows 31..47.
    s->undo.assign(s->pixels.begin() + m0 * rowBytes, s->pixels.begin() + (m1 + 1) * rowBytes);
}

// Corrects the pixels of the circle; answers how many changed.
int correctCircle(IRISSSession* s, const IRISSCircle& c, bool override)
{
    if (c.radius <= 0)
        return 0;
    int changed = 0;
    // Squared in 64 bits, since a radius above 46340 would overflow an int.
    const std::int64_t r2 = static_cast<std::int64_t>(c.radius) * c.radius;
    const int y0 = std::max(0, c.y - c.radius), y1 = std::min(s->height - 1, c.y + c.radius);
    const int x0 = std::max(0, c.x - c.radius), x1 = std::min(s->width - 1, c.x + c.radius);
    for (int y = y0; y <= y1; ++y) {
        std::uint8_t* row = rowOf(s, y);
        for (int x = x0; x <= x1; ++x) {
            const std::int64_t dx = x - c.x, dy = y - c.y;
            if (dx * dx + dy * dy > r2)
                continue;
            std::uint8_t* p = row + 3 * x;
            if (override ? isReddish(p) : isRed(p)) {
                correctPixel(p);
                ++changed;
            }
        }
    }
    return changed;
}

// The red component nearest (px, py) inside a window; its enclosing circle.
bool growRedEye(IRISSSession* s, int px, int py, int window, IRISSCircle* out)
{
    const int x0 = std::max(0, px - window), x1 = std::min(s->width - 1, px + window);
    const int y0 = std::max(0, py - window), y1 = std::min(s->height - 1, py + window);
    if (x0 > x1 || y0 > y1)
        return false;
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    std::vector<std::uint8_t> red(static_cast<std::size_t>(w) * h);
    int seedX = -1, seedY = -1;
    std::int64_t best = -1;
    for (int y = y0; y <= y1; ++y) {
        const std::uint8_t* row = rowOf(s, y);
        for (int x = x0; x <= x1; ++x) {
            if (!isRed(row + 3 * x))
                continue;
            red[static_cast<std::size_t>(y - y0) * w + (x - x0)] = 1;
            const std::int64_t d = std::int64_t(x - px) * (x - px) + std::int64_t(y - py) * (y - py);
            // Strictly less keeps the first of several equally near pixels. The scan runs from the
            // top image row, so the choice doesn't depend on the row order in memory.
            if (best < 0 || d < best) {
                best = d;
                seedX = x - x0;
                seedY = y - y0;
            }
        }
    }
    if (seedX < 0)
        return false;
    // Flood fill of the seed's 4-connected component.
    std::vector<int> stack{seedY * w + seedX};
    // Marks in the map: 0 not red, 1 red, 2 already stacked. Marking on the push rather than the
    // pop stacks each pixel once, so the count and the sums take it once.
    red[static_cast<std::size_t>(seedY) * w + seedX] = 2;
    std::int64_t count = 0, sumX = 0, sumY = 0;
    int minX = seedX, maxX = seedX, minY = seedY, maxY = seedY;
    while (!stack.empty()) {
        const int i = stack.back();
        stack.pop_back();
        const int x = i % w, y = i / w;
        ++count;
        sumX += x;
        sumY += y;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        const int nx[4] = {x - 1, x + 1, x, x};
        const int ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h)
                continue;
            std::uint8_t& m = red[static_cast<std::size_t>(ny[k]) * w + nx[k]];
            if (m == 1) {
                m = 2;
                stack.push_back(ny[k] * w + nx[k]);
            }
        }
    }
    // The centre is the mean of the component's pixels, moved from window to image coordinates.
    // Parts outside the window are not seen, so a pupil cut by its edge can give a shifted centre
    // and a smaller circle.
    const int cx = static_cast<int>(std::lround(static_cast<double>(sumX) / count)) + x0;
    const int cy = static_cast<int>(std::lround(static_cast<double>(sumY) / count)) + y0;
    // Uses the larger extent: 17 pixels across differ by 16 and give a radius of 9, and a single
    // pixel gives 1.
    const int half = (std::max(maxX - minX, maxY - minY) + 2) / 2;
    out->x = cx;
    out->y = cy;
    out->radius = std::max(1, half);
    return true;
}

// A red pupil inside an eye rectangle: a compact, round red component.
bool pupilInEye(IRISSSession* s, const cv::Rect& eye, IRISSCircle* out)
{
    const int cx = eye.x + eye.width / 2, cy = eye.y + eye.height / 2;
    IRISSCircle c{};
    // The window reaches half the longer side in both directions, so for an oblong rectangle it
    // extends beyond the eye. That is why the centre found is tested against the rectangle
    // afterwards.
    if (!growRedEye(s, cx, cy, std::max(eye.width, eye.height) / 2, &c))
        return false;
    // The pupil must lie inside the eye and be smaller than it.
    if (!eye.contains(cv::Point(c.x, c.y)) || c.radius * 2 > std::max(eye.width, eye.height))
        return false;
    // The circle spans the component's longer extent, so a thin streak fills little of it: a line
    // of 21 pixels gets radius 11, about 380 pixels, and is some 5 % red.
    int red = 0, all = 0;
    const std::int64_t r2 = std::int64_t(c.radius) * c.radius;
    for (int y = std::max(0, c.y - c.radius); y <= std::min(s->height - 1, c.y + c.radius); ++y) {
        const std::uint8_t* row = rowOf(s, y);
        for (int x = std::max(0, c.x - c.radius); x <= std::min(s->width - 1, c.x + c.radius); ++x) {
            if (std::int64_t(x - c.x) * (x - c.x) + std::int64_t(y - c.y) * (y - c.y) > r2)
                continue;
            ++all;
            red += isRed(row + 3 * x) ? 1 : 0;
        }
    }
    if (all == 0 || red * 10 < all * 4) // under 40 % of the circle red: not a pupil
        return false;
    *out = c;
    return true;
}

// Loads the cascade once per session. A failed load stores nothing, so the next automatic
// correction tries again, and OpenCV's exceptions end here as a plain false.
bool loadEyeCascade(IRISSSession* s)
{
    if (s->eyeCascade)
        return true;
    const std::string path = pf::openCVCascadePath("haarcascade_eye.xml");
    if (path.empty())
        return false;
    auto c = std::make_unique<cv::CascadeClassifier>();
    try {
        if (c->load(path)) {
            s->eyeCascade = std::move(c);
            return true;
        }
    } catch (const cv::Exception&) {
    }
    return false;
}

uint32_t loadImage(IRISSSession* s, int32_t width, int32_t height, const uint8_t* pixels, int32_t topDown,
                   int32_t bytesPerRow)
{
    if (!pixels || !validGeometry(width, height, bytesPerRow))
        return kIRISSErrParam;
    try {
        // Done before width and height change: when memory runs out, the vector keeps its content
        // and the session still describes its former image.
        s->pixels.resize(static_cast<std::size_t>(width) * 3 * height);
    } catch (const std::bad_alloc&) {
        return kIRISSErrMemory;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // Row padding is dropped here, but the rows keep their order; topDown is only recorded for
    // rowOf.
    for (int y = 0; y < height; ++y)
        std::memcpy(s->pixels.data() + y * rowBytes, pixels + static_cast<std::size_t>(y) * bytesPerRow, rowBytes);
    s->width = width;
    s->height = height;
    s->topDown = topDown != 0;
    return kIRISSNoErr;
}

} // namespace

extern "C" {

// Answers null instead of throwing when memory runs out. The caller ends the session with
// IRISSDeleteSession.
IRISSSessionRef IRISSCreateSession(void)
{
    return new (std::nothrow) IRISSSession;
}

IRISSSessionRef IRISSCreateSession32(uint32_t)
{
    return IRISSCreateSession();
}

uint32_t IRISSDeleteSession(IRISSSessionRef session)
{
    if (!session)
        return kIRISSErrParam;
    delete session;
    return kIRISSNoErr;
}

uint32_t IRISSGetVersion(void)
{
    return kVersion;
}

uint32_t IRISSSetMemoryOptions(uint32_t)
{
    return kIRISSNoErr;
}

uint32_t IRISSSetBitmap(IRISSSessionRef s, int32_t width, int32_t height, const uint8_t* pixels, int32_t pixelFormat,
                        int32_t topDown, int32_t bytesPerRow)
{
    if (!s || pixelFormat != 0)
        return kIRISSErrParam;
    const uint32_t code = loadImage(s, width, height, pixels, topDown, bytesPerRow);
    // The saved rows and the detected circle belong to the replaced image and would be applied to
    // the wrong pixels. After a failure the old image is still there, so both stay.
    if (code == kIRISSNoErr) {
        s->undo.clear();
        s->haveDetected = false;
    }
    return code;
}

uint32_t IRISSGetBitmapDataSize(IRISSSessionRef s)
{
    // loadImage accepts more bytes than 32 bits can count, so such a size is answered as 0, just
    // like a missing image.
    if (!s || s->pixels.size() > 0xFFFFFFFFu)
        return 0;
    return static_cast<uint32_t>(s->pixels.size());
}

uint32_t IRISSGetBitmap(IRISSSessionRef s, uint8_t* destination)
{
    if (!s || !destination)
        return kIRISSErrParam;
    if (s->pixels.empty())
        return kIRISSErrNoImage;
    // The destination needs 3 x width x height bytes: rows come without padding, in the order they
    // were given.
    std::memcpy(destination, s->pixels.data(), s->pixels.size());
    return kIRISSNoErr;
}

uint32_t IRISSDetectRedEyeAtPoint(IRISSSessionRef s, int32_t x, int32_t y, IRISSCircle* circle)
{
    if (!s || !circle)
        return kIRISSErrParam;
    if (s->pixels.empty())
        return kIRISSErrNoImage;
    if (x < 0 || y < 0 || x >= s->width || y >= s->height)
        return kIRISSErrParam;
    // Pixels searched on each side of the point: a 120 x 80 image gives 80 / 20 = 4, raised to 8,
    // and a 4000 x 3000 image gives 150.
    const int window = std::max(8, std::min(s->width, s->height) / 20);
    IRISSCircle c{};
    if (!growRedEye(s, x, y, window, &c))
        return kIRISSErrNoRedEye;
    *circle = c;
    // Kept for IRISSCorrectDetectedRedEye. A search that finds nothing has returned by now, so the
    // circle of an earlier success stays in force.
    s->detected = c;
    s->haveDetected = true;
    return kIRISSNoErr;
}

uint32_t IRISSCorrectDetectedRedEye(IRISSSessionRef s)
{
    if (!s)
        return kIRISSErrParam;
    if (s->pixels.empty())
        return kIRISSErrNoImage;
    if (!s->haveDetected)
        return kIRISSErrNoRedEye;
    // The circle grown from the pupil is a little larger than its red part.
    IRISSCircle c = s->detected;
    c.radius += 1;
    // Must come before the correction, or the undo would hold pixels already corrected.
    saveUndo(s, c);
    correctCircle(s, c, false);
    return kIRISSNoErr;
}

uint32_t IRISSCorrectSpecifiedRedEye(IRISSSessionRef s, const IRISSCircle* circle, uint8_t override)
{
    if (!s || !circle || circle->radius < 0)
        return kIRISSErrParam;
    if (s->pixels.empty())
        return kIRISSErrNoImage;
    // Radius 0 gets this far: rows are saved, no pixel changes and the answer is 0. Success means
    // the call was carried out, not that red was found.
    saveUndo(s, *circle);
    correctCircle(s, *circle, override != 0);
    return kIRISSNoErr;
}

uint32_t IRISSUndoManualCorrection(IRISSSessionRef s)
{
    if (!s)
        return kIRISSErrParam;
    if (s->undo.empty())
        return kIRISSErrNoUndo;
    const std::size_t at = static_cast<std::size_t>(s->undoRow) * s->width * 3;
    // The offset uses the current width, which fits because a new image discards the saved rows.
    // Clearing them makes a second undo answer 8.
    std::copy(s->undo.begin(), s->undo.end(), s->pixels.begin() + at);
    s->undo.clear();
    return kIRISSNoErr;
}

uint8_t IRISSCanUndoManualCorrection(IRISSSessionRef s)
{
    return s && !s->undo.empty() ? 1 : 0;
}

// Writes the caller's pixels only as its last step, so a cancel, a timeout or an error leaves them
// as they were. The session's own image, undo and detected circle are not touched either.
uint32_t IRISSAutoCorrectBitmap(IRISSSessionRef s, int32_t width, int32_t height, uint8_t* pixels,
                                int32_t pixelFormat, int32_t topDown, int32_t bytesPerRow, IRISSProgressProc progress,
                                void* context)
{
    if (!s || pixelFormat != 0 || !pixels || !validGeometry(width, height, bytesPerRow))
        return kIRISSErrParam;
    if (!loadEyeCascade(s))
        return kIRISSErrNoCascade;
    const auto start = std::chrono::steady_clock::now();
    // Asked only before each eye: the cascade search counts towards the time but is not
    // interrupted by it.
    auto expired = [&] {
        return s->timeoutMs > 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(s->timeoutMs);
    };
    s->autoEyes.clear();
    s->autoFeatures = 0;

    // The pixels are analysed in a session image of their own, then written back.
    IRISSSession work;
    if (const uint32_t code = loadImage(&work, width, height, pixels, topDown, bytesPerRow))
        return code;

    std::vector<cv::Rect> eyes;
    try {
        // Wraps the packed pixels without copying them; the conversion to grey then makes the copy
        // that may be flipped and scaled.
        cv::Mat bgr(height, width, CV_8UC3, work.pixels.data());
        cv::Mat grey;
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
        // The cascade needs upright faces, and its rectangles must count rows from the top as
        // rowOf does. Only the grey copy is turned.
        if (!work.topDown)
            cv::flip(grey, grey, 0);
        double factor = 1.0;
        const int longSide = std::max(width, height);
        // A long side of 4096 gives factor 0.25, so a rectangle found at x 100 and 30 wide becomes
        // x 400 and 120 wide. Pupils are still measured at full size.
        if (longSide > kDetectLongSide) {
            factor = static_cast<double>(kDetectLongSide) / longSide;
            cv::resize(grey, grey, cv::Size(), factor, factor, cv::INTER_AREA);
        }
        cv::equalizeHist(grey, grey);
        std::vector<cv::Rect> found;
        s->eyeCascade->detectMultiScale(grey, found, 1.1, 3, 0, cv::Size(12, 12));
        for (const cv::Rect& r : found)
            eyes.emplace_back(static_cast<int>(r.x / factor), static_cast<int>(r.y / factor),
                              static_cast<int>(std::ceil(r.width / factor)), static_cast<int>(std::ceil(r.height / factor)));
    } catch (const cv::Exception&) {
        return kIRISSErrMemory;
    }
    s->autoFeatures = static_cast<int>(eyes.size());

    const int total = static_cast<int>(eyes.size());
    for (int i = 0; i < total; ++i) {
        // Called with 0..total - 1 here and with total after the loop; without any eye the
        // callback gets a single (0, 0).
        if (progress && progress(i, total, context) != 0)
            return kIRISSErrCancelled;
        if (expired())
            return kIRISSErrCancelled;
        IRISSCircle c{};
        if (!pupilInEye(&work, eyes[i], &c))
            continue;
        // Overlapping rectangles can lead to the same pupil. With radius 6, a centre at (100, 50)
        // counts as seen next to an accepted one at (104, 45), since both differences are within
        // 6.
        bool seen = false;
        for (const IRISSCircle& e : s->autoEyes)
            seen = seen || (std::abs(e.x - c.x) <= c.radius && std::abs(e.y - c.y) <= c.radius);
        if (seen)
            continue;
        // One pixel more takes in the pupil's rim; the list keeps the circle as measured.
        IRISSCircle grown = c;
        grown.radius += 1;
        correctCircle(&work, grown, false);
        s->autoEyes.push_back(c);
    }
    // The last chance to cancel before the caller's pixels are written. The copy below leaves row
    // padding alone.
    if (progress && progress(total, total, context) != 0)
        return kIRISSErrCancelled;

    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + static_cast<std::size_t>(y) * bytesPerRow, work.pixels.data() + y * rowBytes, rowBytes);
    return kIRISSNoErr;
}

uint32_t IRISSGetNumberOfAutoDetectedEyes(IRISSSessionRef s)
{
    return s ? static_cast<uint32_t>(s->autoEyes.size()) : 0;
}

// Counts the rectangles the cascade found, before the pupil test, so it can exceed the number of
// eyes.
uint32_t IRISSGetNumberOfAutoDetectedFeatures(IRISSSessionRef s)
{
    return s ? static_cast<uint32_t>(s->autoFeatures) : 0;
}

uint32_t IRISSGetAutoDetectedEyes(IRISSSessionRef s, IRISSCircle* circles, int32_t maxCount)
{
    if (!s || (!circles && maxCount > 0) || maxCount < 0)
        return kIRISSErrParam;
    // The number copied is not reported; the caller gets it from IRISSGetNumberOfAutoDetectedEyes.
    // Null circles are accepted when maxCount is 0.
    const int n = std::min<int>(maxCount, static_cast<int>(s->autoEyes.size()));
    for (int i = 0; i < n; ++i)
        circles[i] = s->autoEyes[i];
    return kIRISSNoErr;
}

uint32_t IRISSSetAutoCorrectTimeout(IRISSSessionRef s, int32_t milliseconds)
{
    if (!s || milliseconds < 0)
        return kIRISSErrParam;
    s->timeoutMs = milliseconds;
    return kIRISSNoErr;
}

uint32_t IRISSDumpDetectionInfo(IRISSSessionRef s, const char* path)
{
    if (!s || !path)
        return kIRISSErrParam;
    std::FILE* f = std::fopen(path, "w");
    if (!f)
        return kIRISSErrParam;
    std::fprintf(f, "features %d\neyes %zu\n", s->autoFeatures, s->autoEyes.size());
    for (const IRISSCircle& c : s->autoEyes)
        std::fprintf(f, "eye %d %d %d\n", c.x, c.y, c.radius);
    // Buffered text may reach the disk only on closing, so a full disk can show up here first.
    const bool ok = std::fclose(f) == 0;
    return ok ? kIRISSNoErr : kIRISSErrParam;
}

// The three graphics world functions look at no argument, so even a null session gets 7 and not 1.
uint32_t IRISSAutoCorrectGWorld(IRISSSessionRef, void*, IRISSProgressProc, void*)
{
    return kIRISSErrUnsupported;
}

uint32_t IRISSSetGWorld(IRISSSessionRef, void*)
{
    return kIRISSErrUnsupported;
}

uint32_t IRISSGetGWorld(IRISSSessionRef, void*)
{
    return kIRISSErrUnsupported;
}

} // extern "C"
