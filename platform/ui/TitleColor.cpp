/*
 * Recolours a button's title through its widget's palette, and does nothing for a button without a
 * widget.
 */
#include "platform/ui/TitleColor.h"

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContextPrivate.h"
#include "platform/ui/ViewPrivate.h"

#include <QPalette>
#include <QWidget>

namespace pf {

void setTitleColor(Button& button, const Color& color)
{
    QWidget* w = ui::widgetOf(&button);
    if (!w)
        return;
    QPalette p = w->palette();
    // Different kinds of control draw their text from different roles, so all three are set.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            p.setColor(group, role, toQColor(color));
    w->setPalette(p);
}

} // namespace pf
