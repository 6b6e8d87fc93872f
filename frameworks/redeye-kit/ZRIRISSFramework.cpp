/*
 * Puts one shared kit session in front of the arguments of plain C calls, so that callers need no
 * handle. InitBundle has to succeed before the forwarding calls have a session to work on, and
 * after CloseBundle they pass null until it is called again. Result codes of the forwarded
 * operations are narrowed on the way out, while sizes, counts and handles come back as the kit
 * gives them. The byte-exchange helpers at the end use no session and work without InitBundle.
 */
#include "frameworks/redeye-kit/ZRIRISSFramework.h"

#include <utility>

namespace {
// Null means there is no open session. InitBundle and CloseBundle are the two functions that
// change it, and no lock guards it.
IRISSSessionRef gSession = nullptr;
}

extern "C" {

// For example, 9 stays 9 and 10 becomes 0x7FFFFFFF. InitBundle's own 10 does not pass through
// here, so it stays distinct from a kit error.
std::uint32_t ConvertIRISSError(std::uint32_t code)
{
    return code <= 9 ? code : 0x7FFFFFFFu;
}

// A repeated call keeps the open session and answers 0. Calls are not counted, so a single
// CloseBundle ends the session however often this ran.
std::uint32_t InitBundle(void)
{
    if (!gSession)
        gSession = IRISSCreateSession();
    // Without a session every later call would fail: say so now.
    return gSession ? 0u : 10u;
}

// Closing without a session succeeds. The pointer is cleared even when the kit reports an error,
// so the next InitBundle starts with a new session.
std::uint32_t CloseBundle(void)
{
    if (!gSession)
        return 0;
    const std::uint32_t code = IRISSDeleteSession(gSession);
    gSession = nullptr;
    return code;
}

std::uint32_t ZRIRISSAutoCorrectBitmap(std::int32_t width, std::int32_t height, std::uint8_t* pixels,
                                       std::int32_t pixelFormat, std::int32_t topDown, std::int32_t bytesPerRow,
                                       IRISSProgressProc progress, void* context)
{
    return ConvertIRISSError(
        IRISSAutoCorrectBitmap(gSession, width, height, pixels, pixelFormat, topDown, bytesPerRow, progress, context));
}
std::uint32_t ZRIRISSAutoCorrectGWorld(void* gworld, IRISSProgressProc progress, void* context)
{
    return ConvertIRISSError(IRISSAutoCorrectGWorld(gSession, gworld, progress, context));
}
std::uint32_t ZRIRISSCorrectDetectedRedEye(void)
{
    return ConvertIRISSError(IRISSCorrectDetectedRedEye(gSession));
}
std::uint32_t ZRIRISSCorrectSpecifiedRedEye(const IRISSCircle* circle, std::uint8_t override)
{
    return ConvertIRISSError(IRISSCorrectSpecifiedRedEye(gSession, circle, override));
}
std::uint32_t ZRIRISSDetectRedEyeAtPoint(std::int32_t x, std::int32_t y, IRISSCircle* circle)
{
    return ConvertIRISSError(IRISSDetectRedEyeAtPoint(gSession, x, y, circle));
}
std::uint32_t ZRIRISSDumpDetectionInfo(const char* path)
{
    return ConvertIRISSError(IRISSDumpDetectionInfo(gSession, path));
}
std::uint32_t ZRIRISSGetAutoDetectedEyes(IRISSCircle* circles, std::int32_t maxCount)
{
    return ConvertIRISSError(IRISSGetAutoDetectedEyes(gSession, circles, maxCount));
}
std::uint32_t ZRIRISSGetBitmap(std::uint8_t* destination)
{
    return ConvertIRISSError(IRISSGetBitmap(gSession, destination));
}
std::uint32_t ZRIRISSGetGWorld(void* gworld)
{
    return ConvertIRISSError(IRISSGetGWorld(gSession, gworld));
}
std::uint32_t ZRIRISSSetAutoCorrectTimeout(std::int32_t milliseconds)
{
    return ConvertIRISSError(IRISSSetAutoCorrectTimeout(gSession, milliseconds));
}
std::uint32_t ZRIRISSSetBitmap(std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
                               std::int32_t pixelFormat, std::int32_t topDown, std::int32_t bytesPerRow)
{
    return ConvertIRISSError(IRISSSetBitmap(gSession, width, height, pixels, pixelFormat, topDown, bytesPerRow));
}
std::uint32_t ZRIRISSSetGWorld(void* gworld)
{
    return ConvertIRISSError(IRISSSetGWorld(gSession, gworld));
}
std::uint32_t ZRIRISSUndoManualCorrection(void)
{
    return ConvertIRISSError(IRISSUndoManualCorrection(gSession));
}
// A byte count, not a code: ConvertIRISSError would turn a size above 9 into 0x7FFFFFFF. The two
// counts below are left alone for the same reason.
std::uint32_t ZRIRISSGetBitmapDataSize(void)
{
    return IRISSGetBitmapDataSize(gSession);
}
std::uint32_t ZRIRISSGetNumberOfAutoDetectedEyes(void)
{
    return IRISSGetNumberOfAutoDetectedEyes(gSession);
}
std::uint32_t ZRIRISSGetNumberOfAutoDetectedFeatures(void)
{
    return IRISSGetNumberOfAutoDetectedFeatures(gSession);
}
std::int32_t ZRIRISSCanUndoManualCorrection(void)
{
    return IRISSCanUndoManualCorrection(gSession) ? 1 : 0;
}

// The new session belongs to the caller, who ends it with ZRIRISSDeleteSession. It does not
// replace the shared one, which the forwarding calls go on using.
IRISSSessionRef ZRIRISSCreateSession(void)
{
    return IRISSCreateSession();
}
IRISSSessionRef ZRIRISSCreateSession32(std::uint32_t options)
{
    return IRISSCreateSession32(options);
}
std::uint32_t ZRIRISSDeleteSession(IRISSSessionRef session)
{
    return IRISSDeleteSession(session);
}
std::uint32_t ZRIRISSGetVersion(void)
{
    return IRISSGetVersion();
}
std::uint32_t ZRIRISSSetMemoryOptions(std::uint32_t options)
{
    return IRISSSetMemoryOptions(options);
}

// An incomplete group at the end stays as it is: with length 8, the groups at 0 and 3 are
// exchanged and bytes 6 and 7 are not touched. A null buffer is handed back.
std::uint8_t* ConvertRGBtoBGR(std::uint8_t* buffer, std::int64_t length)
{
    if (!buffer)
        return buffer;
    for (std::int64_t i = 0; i + 3 <= length; i += 3)
        std::swap(buffer[i], buffer[i + 2]);
    return buffer;
}
// The exchange is its own inverse, so both directions share one routine.
std::uint8_t* ConvertBGRtoRGB(std::uint8_t* buffer, std::int64_t length)
{
    return ConvertRGBtoBGR(buffer, length);
}
std::uint8_t* replace1stWith3rd(std::uint8_t* buffer, std::int64_t length)
{
    return ConvertRGBtoBGR(buffer, length);
}

// Works in place and leaves row padding alone: with width 2 and bytesPerRow 8, bytes 0 to 5 of a
// row take part and bytes 6 and 7 do not. Sizes that make no sense return the buffer unchanged.
std::uint8_t* ConvertRGBtoBGRBySizeInfo(std::uint8_t* buffer, std::int32_t width, std::int32_t height,
                                        std::int32_t bytesPerRow)
{
    if (!buffer || width <= 0 || height <= 0 || bytesPerRow < width * 3)
        return buffer;
    for (std::int32_t y = 0; y < height; ++y) {
        // Widened before multiplying, so that the offset of a late row in a large image does not
        // overflow 32 bits.
        std::uint8_t* row = buffer + static_cast<std::int64_t>(y) * bytesPerRow;
        for (std::int32_t x = 0; x < width; ++x)
            std::swap(row[3 * x], row[3 * x + 2]);
    }
    return buffer;
}
std::uint8_t* ConvertBGRtoRGBBySizeInfo(std::uint8_t* buffer, std::int32_t width, std::int32_t height,
                                        std::int32_t bytesPerRow)
{
    return ConvertRGBtoBGRBySizeInfo(buffer, width, height, bytesPerRow);
}
std::uint8_t* replace1stWith3rdBySizeInfo(std::uint8_t* buffer, std::int32_t width, std::int32_t height,
                                          std::int32_t bytesPerRow)
{
    return ConvertRGBtoBGRBySizeInfo(buffer, width, height, bytesPerRow);
}

} // extern "C"
