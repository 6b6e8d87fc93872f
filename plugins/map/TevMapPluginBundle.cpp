// The bundle's principal class.
#include "plugins/map/TevMapPlugin.h"

ZR_PLUGIN_PRINCIPAL_CLASS(TevMapPlugin)
