/* IRISS: the red-eye detection and correction kit loaded by the kit wrapper.
 *
 * A session holds one image of 3 bytes per pixel (byte 0 blue, 1 green, 2 red),
 * rows packed at 3 x width bytes, in the row order it was given (top-down 1: the
 * first row in memory is the top row). Points and circles are in image pixels
 * with y counted from the top row. Every function answers a code, 0 = success:
 * 1 bad argument or no session, 2 no image, 3 no red eye found, 4 out of memory,
 * 5 eye cascade missing, 6 cancelled or timed out, 7 not supported on this system,
 * 8 nothing to undo. The automatic correction finds eyes with OpenCV's eye
 * cascade and corrects the red pupils it measures inside them. */
#ifndef LUMIO_IRISS_H
#define LUMIO_IRISS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct IRISSSession* IRISSSessionRef;

typedef struct IRISSCircle {
    int32_t x;
    int32_t y;
    int32_t radius;
} IRISSCircle;

/* Called with (done, total, context); a non-zero answer cancels. */
typedef int (*IRISSProgressProc)(int done, int total, void* context);

enum {
    kIRISSNoErr = 0,
    kIRISSErrParam = 1,
    kIRISSErrNoImage = 2,
    kIRISSErrNoRedEye = 3,
    kIRISSErrMemory = 4,
    kIRISSErrNoCascade = 5,
    kIRISSErrCancelled = 6,
    kIRISSErrUnsupported = 7,
    kIRISSErrNoUndo = 8
};

IRISSSessionRef IRISSCreateSession(void);
IRISSSessionRef IRISSCreateSession32(uint32_t options);
uint32_t IRISSDeleteSession(IRISSSessionRef session);
uint32_t IRISSGetVersion(void);
uint32_t IRISSSetMemoryOptions(uint32_t options);

uint32_t IRISSSetBitmap(IRISSSessionRef session, int32_t width, int32_t height, const uint8_t* pixels,
                        int32_t pixelFormat, int32_t topDown, int32_t bytesPerRow);
uint32_t IRISSGetBitmapDataSize(IRISSSessionRef session);
uint32_t IRISSGetBitmap(IRISSSessionRef session, uint8_t* destination);

uint32_t IRISSDetectRedEyeAtPoint(IRISSSessionRef session, int32_t x, int32_t y, IRISSCircle* circle);
uint32_t IRISSCorrectDetectedRedEye(IRISSSessionRef session);
/* override 0: only the pixels measured red inside the circle change; non-zero:
 * every pixel of the circle whose red exceeds its green and blue is corrected. */
uint32_t IRISSCorrectSpecifiedRedEye(IRISSSessionRef session, const IRISSCircle* circle, uint8_t override);
uint32_t IRISSUndoManualCorrection(IRISSSessionRef session);
uint8_t IRISSCanUndoManualCorrection(IRISSSessionRef session);

/* Corrects every red eye found in the given pixels, in place. */
uint32_t IRISSAutoCorrectBitmap(IRISSSessionRef session, int32_t width, int32_t height, uint8_t* pixels,
                                int32_t pixelFormat, int32_t topDown, int32_t bytesPerRow,
                                IRISSProgressProc progress, void* context);
uint32_t IRISSGetNumberOfAutoDetectedEyes(IRISSSessionRef session);
uint32_t IRISSGetNumberOfAutoDetectedFeatures(IRISSSessionRef session);
/* Copies up to maxCount circles of the last automatic correction. */
uint32_t IRISSGetAutoDetectedEyes(IRISSSessionRef session, IRISSCircle* circles, int32_t maxCount);
uint32_t IRISSSetAutoCorrectTimeout(IRISSSessionRef session, int32_t milliseconds);
/* Writes the last automatic detection as text lines to the file at path. */
uint32_t IRISSDumpDetectionInfo(IRISSSessionRef session, const char* path);

/* Graphics worlds do not exist on this system: these answer kIRISSErrUnsupported. */
uint32_t IRISSAutoCorrectGWorld(IRISSSessionRef session, void* gworld, IRISSProgressProc progress, void* context);
uint32_t IRISSSetGWorld(IRISSSessionRef session, void* gworld);
uint32_t IRISSGetGWorld(IRISSSessionRef session, void* gworld);

#ifdef __cplusplus
}
#endif

#endif
