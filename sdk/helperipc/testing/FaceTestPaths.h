// The face pictures of testdata, for tests that only need their paths.
#pragma once

#include <string>

// Three photographs of one person side by side.
inline std::string faceTestPhotoPath()
{
    return std::string(LUMIO_SOURCE_DIR) + "/sdk/helperipc/testing/testdata/faces3.jpg";
}

// A second person (one face).
inline std::string secondPersonPhotoPath()
{
    return std::string(LUMIO_SOURCE_DIR) + "/sdk/helperipc/testing/testdata/portrait2.jpg";
}
