// What the RAW engine's tests share: a temporary folder, dictionaries, XMP packets
// with our marks, grey DNG files and a file opened as the engine opens it.
#pragma once

#include <gtest/gtest.h>

#include "platform/Value.h"
#include "sdk/imaging/testing/ZRTestDNG.h"
#include "sdk/rawdevcontrol/TevImgProperty.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"

#include <array>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace rawdevtest {

// A folder of its own for one test, removed with its contents when the object goes. Files opened
// from it must not be needed after that.
struct TempDir {
    std::filesystem::path dir;
    TempDir()
    {
        // A writable array, because mkdtemp replaces the X's in place with the name it chose.
        char tmpl[] = "/tmp/rawdevengine-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~TempDir()
    {
        // The error_code form does not throw for a failed removal, which would end the process
        // from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

inline pf::Value dict(pf::Dictionary d) { return pf::Value(std::move(d)); }

// The properties are pasted as attributes into the Description tag, so they are written like
// tevLumio:ToneMode='4', with several separated by spaces.
inline std::string xmpWith(const std::string& properties)
{
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
           "xmlns:tevLumio='http://ns.tevarne.invalid/lumio/1.0/' "
        + properties + "/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// A grey scene with a faint column pattern in red.
inline std::string writeGrey(const TempDir& dir, const std::string& name, int w, int h, double grey = 0.2,
                             const std::string& xmp = "", int orientation = 1)
{
    ZRTestDNG dng;
    dng.width = w;
    dng.height = h;
    dng.orientation = orientation;
    dng.xmp = xmp;
    // With grey 0.2 the even columns are 0.2 in all channels and the odd ones have red 0.5.
    dng.scene = [grey](int x, int) { return std::array<double, 3>{grey + 0.3 * (x % 2), grey, grey}; };
    dng.write(dir.path(name));
    return dir.path(name);
}

struct Opened {
    TevImgPropertyRef property;
    TevRawProcedureRef procedure;
};

inline Opened open(const std::string& path)
{
    Opened o;
    o.property = TevImgProperty::openFile(path);
    o.procedure = TevRawProcedure::newProcedure();
    // EXPECT, since ASSERT cannot be used in a function that returns a value; a caller may get a
    // null property.
    EXPECT_TRUE(o.property) << path;
    if (o.property) {
        EXPECT_TRUE(o.procedure->setupProcWithImgProperty_loadBayer(o.property, true));
    }
    return o;
}

} // namespace rawdevtest
