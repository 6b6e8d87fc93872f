/*
 * Shows a modal alert and reports which button ended it. The caller sets texts, buttons and an
 * optional accessory first, then runModal has build measure everything and lay it out in a new
 * AlertWindow. A click, or Escape in the window's keyDown, ends in pressButtonAtIndex, which stops
 * the modal session with a code derived from the button's position. While the session runs, a
 * shared list of running alerts lets forWindow get from a window back to its alert. Afterwards the
 * window is dropped, but the buttons, accessory and check box stay with the alert.
 */
#include "platform/ui/Alert.h"

#include "platform/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContextPrivate.h"
#include "platform/ui/ImagePrivate.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPrivate.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

namespace pf {

namespace {

// The alert's icon: the given image or the desktop's symbol for the style.
class AlertIconView : public View {
public:
    AlertIconView(const Rect& f, ImageRef icon, AlertStyle style) : View(f), icon_(std::move(icon)), style_(style) {}
    void draw(const Rect&) override {
        auto* c = GraphicsContext::current();
        if (!c) return;
        if (icon_) return c->drawImage(*icon_, bounds());
        // Any style other than Critical or Informational gets the warning symbol.
        QStyle::StandardPixmap sp = style_ == AlertStyle::Critical ? QStyle::SP_MessageBoxCritical
                                  : style_ == AlertStyle::Informational ? QStyle::SP_MessageBoxInformation
                                                                        : QStyle::SP_MessageBoxWarning;
        QImage img = QApplication::style()->standardIcon(sp).pixmap(int(bounds().width())).toImage();
        // A conversion that yields no image leaves the icon area blank.
        if (auto i = imageFromQImage(img)) c->drawImage(*i, bounds());
    }

private:
    ImageRef icon_;
    AlertStyle style_;
};

// The message and informative texts, wrapped to the alert's width.
class AlertTextView : public View {
public:
    AlertTextView(const Rect& f, std::string text, const Font& font) : View(f), text_(std::move(text)), font_(font) {}
    std::string className() const override { return "AlertText"; }
    void draw(const Rect&) override {
        auto* c = GraphicsContext::current();
        if (!c) return;
        TextAttributes a;
        a.font = font_;
        a.color = Color::controlTextColor();
        a.lineBreak = LineBreakMode::WordWrap;
        c->drawStringInRect(text_, bounds(), a);
    }

private:
    std::string text_;
    Font font_;
};

// Holds a plain pointer back to the alert, which owns this window and drops it at the end of
// runModal.
class AlertWindow : public Panel {
public:
    AlertWindow(const Rect& r, Alert* a) : Panel(r, TitledWindowMask), alert(a) {}
    Alert* alert;
    void keyDown(Event& e) override {
        auto& bs = alert->buttons();
        if (e.keyCode == KeyCode::Escape) {
            // A button that claims Escape as its key equivalent wins, wherever it stands. If that
            // button is disabled the key is still used up, because pressButtonAtIndex then does
            // nothing.
            for (size_t i = 0; i < bs.size(); ++i)
                if (bs[i]->keyEquivalent() == "\x1b") return alert->pressButtonAtIndex(i);
            // With exactly two buttons the second counts as the cancelling one. With one, or with
            // three or more, Escape goes on to Panel.
            if (bs.size() == 2) return alert->pressButtonAtIndex(1);
        }
        Panel::keyDown(e);
    }
};

// Alerts now inside runModal, a list because one alert can open while another runs. The pointers
// own nothing; runModal adds and removes its own entry.
std::vector<Alert*>& runningAlerts() {
    static std::vector<Alert*> v;
    return v;
}

} // namespace

Alert::Alert() = default;
Alert::~Alert() = default;

std::shared_ptr<Button> Alert::addButtonWithTitle(const std::string& title) {
    auto b = std::make_shared<Button>(Rect(0, 0, 90, 28));
    b->setTitle(title);
    size_t index = buttons_.size();
    // The index is captured by value, so a button's result is fixed by the order of adding. The
    // handler holds the alert by plain pointer, so a button kept by the caller must not be pressed
    // after the alert is gone.
    b->setHandler([this, index](Control&) { pressButtonAtIndex(index); });
    // The first button answers to Return; callers can give it another key equivalent through the
    // returned pointer.
    if (index == 0) b->setKeyEquivalent("\r");
    buttons_.push_back(b);
    return b;
}

// Created on first request, so a caller can change its title or read its state. Asking for it does
// not show it: build adds it only when showsSuppression_ is set.
const std::shared_ptr<Button>& Alert::suppressionButton() {
    if (!suppression_) {
        suppression_ = std::make_shared<Button>(Rect(0, 0, 300, 20), ButtonType::Switch);
        suppression_->setTitle("Do not show this message again");
    }
    return suppression_;
}

Window* Alert::window() const { return window_.get(); }

void Alert::setParentWindow(Window* w) {
    // Held weakly: the alert does not keep its parent alive, and build falls back to the main
    // screen once the parent has gone.
    if (w) parent_ = w->weak_from_this();
    else parent_.reset();
}

Alert* Alert::forWindow(ModalWindow& w) {
    // Finds only alerts in runModal, where window_ is set. A modal window that is not a Window
    // casts to null and so matches none of them.
    for (Alert* a : runningAlerts())
        if (a->window_.get() == dynamic_cast<Window*>(&w)) return a;
    return nullptr;
}

void Alert::pressButtonAtIndex(size_t index) {
    // An index out of range or a disabled button is ignored and the alert stays open.
    if (index >= buttons_.size() || !buttons_[index]->isEnabled()) return;
    // The code is the position added to AlertFirstButtonReturn, so the third button gives
    // AlertFirstButtonReturn + 2.
    pf::stopModalWithCode(AlertFirstButtonReturn + ModalResponse(index));
}

namespace {
// Past this width the texts wrap rather than widen the alert.
constexpr double kAlertMaximumWidth = 560;

// The window title: the alert's own title, else the application's name.
std::string alertWindowTitle(const std::string& title) {
    if (!title.empty()) return title;
    if (auto bundle = Bundle::mainBundle())
        if (const Value& name = bundle->objectForInfoDictionaryKey("CFBundleName"); name.isString()) return name.stringValue();
    return QApplication::applicationName().toStdString();
}
}

// Measures first, then places: the window needs its final height before any view can be
// positioned, since y grows upwards and the texts are laid out from the top down.
void Alert::build() {
    // Guarantees at least one button, which the front() call near the end relies on. The added OK
    // stays in buttons_ for later runs.
    if (buttons_.empty()) addButtonWithTitle("OK");
    const double margin = 20, iconSize = 48, textX = margin + iconSize + 16;
    double width = std::max(440.0, minimumSize_.width);
    // An accessory can push the width past the limit for texts, as it cannot wrap.
    if (accessory_) width = std::max(width, textX + accessory_->frame().width() + margin);
    Font bold = Font::boldSystemFontOfSize(0), small = Font::systemFontOfSize(Font::smallSystemFontSize());
    // The alert widens to its texts' widest line up to a limit; longer lines wrap.
    auto widest = [](const Font& f, const std::string& text) {
        double w = 0;
        // The <= lets an empty text or a trailing newline pass through as an empty line. For
        // "ab\ncd" the pieces start at 0 and 3, and the next start, 6, ends the loop.
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            w = std::max(w, f.widthOfString(text.substr(start, end - start)));
            start = end + 1;
        }
        return w;
    };
    const double textNeed = std::max(widest(bold, message_), widest(small, informative_)) + 8;
    // Texts start at x 84, so a textNeed of 400 asks for 504. A textNeed of 600 asks for 704 and
    // is cut to 560, but a larger minimum or accessory width still stands.
    width = std::max(width, std::min(kAlertMaximumWidth, textX + textNeed + margin));
    double textW = width - textX - margin;
    double msgH = std::max(bold.lineHeight(), bold.heightOfString_forWidth(message_, textW)) + 4;
    double infoH = informative_.empty() ? 0 : small.heightOfString_forWidth(informative_, textW) + 6;
    double accH = accessory_ ? accessory_->frame().height() + 8 : 0;
    double supH = showsSuppression_ ? 28 : 0;
    double buttonsH = 28 + margin;
    // Icon and text column stand side by side, so the taller one counts. With a 22 high message
    // alone that is the icon's 48, giving 20 + 48 + 12 + 48 = 128.
    double height = margin + std::max(iconSize, msgH + infoH + accH + supH) + 12 + buttonsH;
    height = std::max(height, minimumSize_.height);

    auto parent = std::dynamic_pointer_cast<Window>(parent_.lock());
    Rect around = parent ? parent->frame() : Screen::mainScreen().visibleFrame();
    // Centred across, with the alert's middle two thirds of the way up. In an area from 0 to 900,
    // an alert 128 high gets its middle at 600 and its origin at 536.
    Rect frame(around.midX() - width / 2, around.minY() + around.height() * 2 / 3 - height / 2, width, height);
    window_ = std::make_shared<AlertWindow>(frame, this);
    window_->setIdentifier("alert:" + message_);
    window_->setTitle(alertWindowTitle(title_));
    View& content = *window_->contentView();

    content.addSubview(std::make_shared<AlertIconView>(Rect(margin, height - margin - iconSize, iconSize, iconSize), icon_, style_));
    double y = height - margin;
    // Places a text below the previous one by lowering y, so the order of calls is the order on
    // screen.
    auto label = [&](const std::string& s, const Font& f, double h) {
        content.addSubview(std::make_shared<AlertTextView>(Rect(textX, y - h, textW, h), s, f));
        y -= h;
    };
    label(message_, bold, msgH);
    if (infoH > 0) label(informative_, small, infoH);
    if (accessory_) {
        // The same 8 that accH reserved; the two must change together.
        y -= 8;
        accessory_->setFrameOrigin(Point{textX, y - accessory_->frame().height()});
        content.addSubview(accessory_);
        y -= accessory_->frame().height();
    }
    if (showsSuppression_) {
        auto& s = suppressionButton();
        // The box is 20 high with 4 above and 4 below, which uses up the 28 of supH.
        s->setFrame(Rect(textX, y - 24, textW, 20));
        content.addSubview(s);
    }
    // Buttons from the right edge leftwards, the first one rightmost.
    double x = width - margin;
    // In a 440 wide alert with two short titles the first button starts at 440 - 20 - 90 = 330 and
    // the second at 330 - 12 - 90 = 228.
    for (auto& b : buttons_) {
        double w = std::max(90.0, b->font().widthOfString(b->title()) + 32);
        x -= w;
        b->setFrame(Rect(x, margin, w, 28));
        content.addSubview(b);
        x -= 12;
    }
    window_->setDefaultButtonCell(buttons_.front().get());
    if (accessory_ && accessory_->acceptsFirstResponder()) window_->setInitialFirstResponder(accessory_.get());
    ui::contentWidgetOf(window_.get())->setWindowModality(Qt::ApplicationModal);
}

ModalResponse Alert::runModal() {
    // Keeps a shared alert alive until the end, even if a handler releases the caller's last
    // reference during the session. It is null when no shared_ptr owns the alert.
    auto keep = weak_from_this().lock();
    build();
    // Comes after build, so that forWindow never meets a listed alert without a window.
    runningAlerts().push_back(this);
    ModalResponse r = Application::sharedApplication().runModalForWindow(*window_);
    // Removes this alert by value rather than popping the last entry, so the order in which nested
    // alerts finish does not matter.
    runningAlerts().erase(std::remove(runningAlerts().begin(), runningAlerts().end(), this), runningAlerts().end());
    window_->orderOut();
    // Keep the accessory and check box for the caller; drop the window.
    if (accessory_) accessory_->removeFromSuperview();
    // Taken out of the old window so that their state can still be read and the next build can
    // place them in a new one.
    if (suppression_) suppression_->removeFromSuperview();
    for (auto& b : buttons_) b->removeFromSuperview();
    window_.reset();
    return r;
}

} // namespace pf
