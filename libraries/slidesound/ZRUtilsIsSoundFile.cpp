/*
 * Both answers come from one file type lookup: sound is a kind, DSS a single type.
 */
#include "libraries/slidesound/ZRUtilsIsSoundFile.h"

#include "sdk/imaging/ZRUtilsFileType.h"

bool ZRUtilsIsSoundFile(const std::string& path)
{
    return ZRUtilsGetFileKindWithType(ZRUtilsGetFileType(path)) == kZRFileKindSound;
}

bool ZRUtilsIsDSSFile(const std::string& path)
{
    return ZRUtilsGetFileType(path) == kZRFileTypeDSS;
}
