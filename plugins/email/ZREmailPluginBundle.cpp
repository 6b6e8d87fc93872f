// The bundle's principal class.
#include "plugins/email/ZREmailPlugin.h"

ZR_PLUGIN_PRINCIPAL_CLASS(ZREmailPlugin)
