// ZRPluginInfo: the 16-byte record that describes a function (plug-in).
//
// A plug-in class fills pluginType and pluginForm; the host fills triggerTag
// (the command that opened the function, 0 without one) and option (bit 0: opened
// from the source list for the upload-flagged files). The registry keeps the
// record as the class answered it, as 16 bytes in native order.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

struct ZRPluginInfo {
    std::int32_t pluginType = 0;
    std::int32_t pluginForm = 0;
    std::int32_t triggerTag = 0;
    std::uint32_t option = 0;

    friend bool operator==(const ZRPluginInfo&, const ZRPluginInfo&) = default;
};
static_assert(sizeof(ZRPluginInfo) == 16, "ZRPluginInfo is a 16-byte record");

using ZRPluginInfoBytes = std::array<std::uint8_t, 16>;

inline ZRPluginInfoBytes ZRPluginInfoToBytes(const ZRPluginInfo& info)
{
    ZRPluginInfoBytes b{};
    std::memcpy(b.data(), &info, sizeof info);
    return b;
}

inline ZRPluginInfo ZRPluginInfoFromBytes(const ZRPluginInfoBytes& b)
{
    ZRPluginInfo info;
    std::memcpy(&info, b.data(), sizeof info);
    return info;
}

// Plug-in forms: where the function's view goes.
enum ZRPluginForm : std::int32_t {
    ZRPluginFormInBrowseLayout1 = 1,
    ZRPluginFormInBrowseLayout2 = 2,
    ZRPluginFormWholeDisplay = 3,
};

// The plug-in types the host tells apart.
enum ZRPluginType : std::int32_t {
    ZRPluginTypeNone = 0,
    ZRPluginTypeImport = 1,
    ZRPluginTypeImport2 = 2,
    ZRPluginTypeBrowse = 3,
    // The print functions (outside bundles).
    ZRPluginTypePrint4 = 4,
    ZRPluginTypePrint5 = 5,
    ZRPluginTypePrint6 = 6,
    ZRPluginTypePrint7 = 7,
    ZRPluginTypePrint8 = 8,
    ZRPluginTypePrint9 = 9,
    ZRPluginTypeMail = 10,
    // Further outside functions known only by their commands, filters and validation.
    ZRPluginTypeOutside11 = 11,
    ZRPluginTypeSlideshow = 13,
    ZRPluginTypePanorama = 14,
    ZRPluginTypeOutside15 = 15,
    ZRPluginTypeBackupMenu = 16,
    ZRPluginTypeOutside19 = 19,
    ZRPluginTypeMovieEditor = 20,
    ZRPluginTypeOutside21 = 21,
    ZRPluginTypeFormatConversion = 22,
    ZRPluginTypeRawDevelop = 23,
    ZRPluginTypeDiscAlbum = 24,
    ZRPluginTypeVideoDisc = 25,
    ZRPluginTypeOutside26 = 26,
    ZRPluginTypeCameraTemplates = 27,
    ZRPluginTypeArtEffect = 28,
    ZRPluginType3DEffect = 29,
    ZRPluginTypeLightBox = 34,
    ZRPluginTypeCameraControl = 35,
    ZRPluginTypeDiscJacketPrint = 36,
    ZRPluginTypeBackup = 37,
    ZRPluginTypeVideoUpload = 38,
    ZRPluginTypeOutside39 = 39,
    ZRPluginTypePhotoSharing = 41,
    ZRPluginTypeImportFromFolder = 42,
    ZRPluginTypeMap = 43,
    ZRPluginTypeImageEditor = 50,
};
