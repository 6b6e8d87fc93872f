// ZRIRISSFramework: the flat interface over one process-wide session of the
// red-eye kit, and the pixel-order helpers shared with ZRIRISSWrapperImp.
//
// InitBundle creates the session (answers 10 when the kit made none), CloseBundle
// deletes it. The ZRIRISS functions pass the session first and the caller's
// arguments in order; their codes go through ConvertIRISSError (0..9 unchanged,
// anything else 0x7FFFFFFF). Callers must not overlap calls on the session.
#pragma once

#include "frameworks/redeye-kit/kit/IRISS.h"

#include <cstdint>

// A red-eye circle in image pixels.
using ZRIRISSCircle = IRISSCircle;

extern "C" {

std::uint32_t InitBundle(void);
std::uint32_t CloseBundle(void);
std::uint32_t ConvertIRISSError(std::uint32_t code);

std::uint32_t ZRIRISSAutoCorrectBitmap(std::int32_t width, std::int32_t height, std::uint8_t* pixels,
                                       std::int32_t pixelFormat, std::int32_t topDown, std::int32_t bytesPerRow,
                                       IRISSProgressProc progress, void* context);
std::uint32_t ZRIRISSAutoCorrectGWorld(void* gworld, IRISSProgressProc progress, void* context);
std::uint32_t ZRIRISSCorrectDetectedRedEye(void);
std::uint32_t ZRIRISSCorrectSpecifiedRedEye(const IRISSCircle* circle, std::uint8_t override);
std::uint32_t ZRIRISSDetectRedEyeAtPoint(std::int32_t x, std::int32_t y, IRISSCircle* circle);
std::uint32_t ZRIRISSDumpDetectionInfo(const char* path);
std::uint32_t ZRIRISSGetAutoDetectedEyes(IRISSCircle* circles, std::int32_t maxCount);
std::uint32_t ZRIRISSGetBitmap(std::uint8_t* destination);
std::uint32_t ZRIRISSGetGWorld(void* gworld);
std::uint32_t ZRIRISSSetAutoCorrectTimeout(std::int32_t milliseconds);
std::uint32_t ZRIRISSSetBitmap(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                               std::int32_t pixelFormat, std::int32_t topDown, std::int32_t bytesPerRow);
std::uint32_t ZRIRISSSetGWorld(void* gworld);
std::uint32_t ZRIRISSUndoManualCorrection(void);
std::uint32_t ZRIRISSGetBitmapDataSize(void);
std::uint32_t ZRIRISSGetNumberOfAutoDetectedEyes(void);
std::uint32_t ZRIRISSGetNumberOfAutoDetectedFeatures(void);
std::int32_t ZRIRISSCanUndoManualCorrection(void);

IRISSSessionRef ZRIRISSCreateSession(void);
IRISSSessionRef ZRIRISSCreateSession32(std::uint32_t options);
std::uint32_t ZRIRISSDeleteSession(IRISSSessionRef session);
std::uint32_t ZRIRISSGetVersion(void);
std::uint32_t ZRIRISSSetMemoryOptions(std::uint32_t options);

// Exchange bytes 0 and 2 of every whole 3-byte group; answer the buffer.
std::uint8_t* ConvertRGBtoBGR(std::uint8_t* buffer, std::int64_t length);
std::uint8_t* ConvertBGRtoRGB(std::uint8_t* buffer, std::int64_t length);
std::uint8_t* replace1stWith3rd(std::uint8_t* buffer, std::int64_t length);
// The same for the first width pixels of height rows, bytesPerRow apart.
std::uint8_t* ConvertRGBtoBGRBySizeInfo(std::uint8_t* buffer, std::int32_t width, std::int32_t height,
                                        std::int32_t bytesPerRow);
std::uint8_t* ConvertBGRtoRGBBySizeInfo(std::uint8_t* buffer, std::int32_t width, std::int32_t height,
                                        std::int32_t bytesPerRow);
std::uint8_t* replace1stWith3rdBySizeInfo(std::uint8_t* buffer, std::int32_t width, std::int32_t height,
                                          std::int32_t bytesPerRow);
}
