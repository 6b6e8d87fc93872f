// The bundle's principal class.
#include "plugins/sharing/TevSNSPlugin.h"

ZR_PLUGIN_PRINCIPAL_CLASS(TevSNSPlugin)
