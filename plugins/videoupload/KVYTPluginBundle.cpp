// The bundle's principal class.
#include "plugins/videoupload/KVYTPlugin.h"

ZR_PLUGIN_PRINCIPAL_CLASS(KVYTPlugin)
