// The bundle's principal class.
#include "plugins/rawdevelop/KVRawDevelopPlugin.h"

ZR_PLUGIN_PRINCIPAL_CLASS(KVRawDevelopPlugin)
