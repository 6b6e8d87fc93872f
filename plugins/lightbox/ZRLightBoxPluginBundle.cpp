// The bundle's principal class.
#include "plugins/lightbox/ZRLightBoxPlugin.h"

ZR_PLUGIN_PRINCIPAL_CLASS(ZRLightBoxPlugin)
