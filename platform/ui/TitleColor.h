// setTitleColor: the colour of a button's title (the label of a check box or radio
// button) for a control that stands on a background the platform's style does not
// paint, such as a skinned pane. A disabled button keeps the style's disabled colour.
#pragma once

#include "platform/ui/Color.h"

namespace pf {

class Button;

void setTitleColor(Button& button, const Color& color);

} // namespace pf
