// Drags between views over Qt's drag and drop: the one place that maps drag
// operations to Qt's drop actions and back.
#include "platform/ui/Image.h"
#include "platform/ui/ImagePrivate.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PasteboardPrivate.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QDrag>
#include <QPixmap>

#include <algorithm>

namespace pf {

namespace {

// The view a drag started from, while its drag runs (drags never leave one process's memory).
View* gDragSource = nullptr;

// Move and Generic both become MoveAction, because Qt's drop actions have no generic one. A mask
// of 0 gives an empty set.
Qt::DropActions actionsFromMask(unsigned mask) {
    Qt::DropActions a;
    if (mask & DragOperationCopy) a |= Qt::CopyAction;
    if (mask & (DragOperationMove | DragOperationGeneric)) a |= Qt::MoveAction;
    if (mask & DragOperationLink) a |= Qt::LinkAction;
    return a;
}

// MoveAction sets both bits so that the caller can cut the result down with its own mask: a mask
// of Generic alone goes out as MoveAction, comes back as Move | Generic, and the & leaves Generic.
unsigned maskFromActions(Qt::DropActions a) {
    unsigned m = 0;
    if (a & Qt::CopyAction) m |= DragOperationCopy;
    if (a & Qt::MoveAction) m |= DragOperationMove | DragOperationGeneric;
    if (a & Qt::LinkAction) m |= DragOperationLink;
    return m;
}

// Picks one action when several bits are set: move wins over copy, and copy over link. Copy | Link
// gives CopyAction; a mask with none of these bits gives IgnoreAction.
Qt::DropAction actionFromOperation(unsigned op) {
    if (op & DragOperationMove || op & DragOperationGeneric) return Qt::MoveAction;
    if (op & DragOperationCopy) return Qt::CopyAction;
    if (op & DragOperationLink) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// A registered type is looked up under two format names, its mapped MIME type and a prefixed
// in-house one. The first hit ends the search.
bool offersRegisteredType(View* v, const QMimeData* m) {
    if (!m) return false;
    for (const auto& t : v->registeredDraggedTypes()) {
        QString mime = QString::fromStdString(Pasteboard::mimeTypeForType(t));
        if (m->hasFormat(mime)) return true;
        if (m->hasFormat(QStringLiteral("application/x-lumio-objects-") + QString::fromStdString(t))) return true;
    }
    return false;
}

} // namespace

void View::registerForDraggedTypes(const std::vector<std::string>& types) {
    for (auto& t : types)
        if (std::find(draggedTypes_.begin(), draggedTypes_.end(), t) == draggedTypes_.end()) draggedTypes_.push_back(t);
    if (auto* w = ui::widgetOf(this)) w->setAcceptDrops(true);
}

void View::unregisterDraggedTypes() {
    draggedTypes_.clear();
    if (auto* w = ui::widgetOf(this)) w->setAcceptDrops(false);
}

unsigned View::dragPasteboard(const std::shared_ptr<Pasteboard>& pb, const std::shared_ptr<Image>& image, unsigned mask) {
    QWidget* w = ui::widgetOf(this);
    if (!w || !pb) return DragOperationNone;
    auto* drag = new QDrag(w);
    // QDrag takes ownership of the mime data it is given.
    drag->setMimeData(pb->impl()->release());
    if (image && image->impl() && !image->impl()->image.isNull()) drag->setPixmap(QPixmap::fromImage(image->impl()->image));
    // exec() returns only when the drag has ended, and dispatchDrag reads gDragSource meanwhile,
    // so it is set before the call. Putting back the previous value rather than null keeps the
    // source of an outer drag if this one runs inside it.
    View* prev = gDragSource;
    gDragSource = this;
    Qt::DropAction done = drag->exec(actionsFromMask(mask), actionFromOperation(mask));
    gDragSource = prev;
    return done == Qt::IgnoreAction ? DragOperationNone : maskFromActions(done) & mask;
}

namespace ui {

void dispatchDrag(View::Impl* d, QDropEvent* e) {
    View* v = d->owner;
    if (!v || !offersRegisteredType(v, e->mimeData())) {
        e->ignore();
        return;
    }
    DraggingInfo info;
    info.pasteboard = Pasteboard::pasteboardWithUniqueName();
    info.pasteboard->impl()->adopt(e->mimeData());
    info.draggingSource = gDragSource;
    info.sourceOperationMask = maskFromActions(e->possibleActions());
    info.modifierFlags = dragModifierFlagsFromQt(e->modifiers());
    if (Window* win = v->window(); win && contentWidgetOf(win)) {
        // mapTo() counts y down from the top of the content widget, while locations count up from
        // its bottom: y 100 in a widget 600 high becomes 500.
        QPoint p = d->widget->mapTo(contentWidgetOf(win), e->position().toPoint());
        info.draggingLocation = Point{double(p.x()), double(contentWidgetOf(win)->height() - p.y())};
    }
    unsigned op;
    if (e->type() == QEvent::Drop) {
        bool ok = v->performDragOperation(info);
        if (ok) {
            e->setDropAction(e->proposedAction());
            e->accept();
        } else {
            e->ignore();
        }
        return;
    }
    op = e->type() == QEvent::DragEnter ? v->draggingEntered(info) : v->draggingUpdated(info);
    // The view may answer with operations the source does not offer. Only the common ones count,
    // and if none is left the drag is refused at this point.
    op &= info.sourceOperationMask;
    if (op == DragOperationNone) {
        e->ignore();
        return;
    }
    e->setDropAction(actionFromOperation(op));
    e->accept();
}

void dispatchDragLeave(View::Impl* d, QDragLeaveEvent* e) {
    if (d->owner) d->owner->draggingExited();
    e->accept();
}

} // namespace ui
} // namespace pf
