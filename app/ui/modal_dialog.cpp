#include "ui/modal_dialog.h"

#include "base/app_globals.h"
#include "services/desktop/theme_service.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <qcoro/qcorosignal.h>

namespace {

// Carries the end of a dialog to the waiting coroutine, whichever way the dialog ends.
// It tells only once: the awaiter resumes through a queued call, so a second emission (the dialog
// finishing and then being destroyed before the first call ran) would resume a finished frame.
class DialogEnd : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void finish(int result)
    {
        if (_told)
            return;
        _told = true;
        emit ended(result);
    }
signals:
    void ended(int result);

private:
    bool _told = false;
};

} // namespace

ModalDialog::ModalDialog(QWidget *context, Outside outside)
    : QDialog(context ? context->window() : nullptr), _outside(outside)
{
    // A popup closes itself on a click beside it; it grabs pointer and keys while it is up, so
    // the window behind it gets neither, as with a modal dialog.
    if (outside == Outside::Closes)
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    else
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("modalDialog"));
    _styleSurface();
    ThemeService::followApplication(this, [this] { restyle(); });
}

void ModalDialog::_styleSurface()
{
    setStyleSheet(QStringLiteral("ModalDialog { background: %1; }")
                      .arg(isDarkUi ? QStringLiteral("#1A1A2E") : QStringLiteral("#FAFAFC")));
}

void ModalDialog::restyle()
{
    _styleSurface();
    update(); // the edge is painted in the look's colour
}

void ModalDialog::present()
{
    open();
}

void ModalDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    _centre();
}

void ModalDialog::mousePressEvent(QMouseEvent *event)
{
    if (_outside != Outside::Closes || rect().contains(event->position().toPoint())) {
        QDialog::mousePressEvent(event);
        return;
    }
    // Pop-ups of one kind stack (alerts met one after another): a click beside them closes every
    // one it lies beside, not just the top one, or the click after it would only close the next
    // and be lost. A dialog of another kind below, one this pop-up was opened from, stays.
    const QPoint at = event->globalPosition().toPoint();
    event->accept();
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (popup != this &&
            (!qobject_cast<ModalDialog *>(popup) || popup->objectName() != objectName() ||
             popup->geometry().contains(at)))
            break;
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break; // it refused to close (held while its request is under way): it stays
    }
}

void ModalDialog::setRoundedEdge(int radius)
{
    _radius = radius;
    setAttribute(Qt::WA_StyledBackground, false); // the surface is painted round, below
    resizeEvent(nullptr);
    update();
}

void ModalDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // Frameless: without an edge the dialog melts into the window behind it.
    QPainter p(this);
    const QColor edge = isDarkUi ? QColor(0x4A, 0x4A, 0x6A) : QColor(0xB8, 0xB8, 0xCC);
    if (_radius <= 0) {
        p.setPen(edge);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(edge, 1.5));
    p.setBrush(isDarkUi ? QColor(0x1A, 0x1A, 0x2E) : QColor(0xFA, 0xFA, 0xFC));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), _radius, _radius);
}

void ModalDialog::resizeEvent(QResizeEvent *event)
{
    if (event)
        QDialog::resizeEvent(event);
    if (_radius <= 0)
        return;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), _radius, _radius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

QRect ModalDialog::_screenRoom() const
{
    const QWidget *owner = parentWidget();
    const QScreen *screen = owner ? owner->screen() : this->screen();
    return screen ? screen->availableGeometry() : QRect();
}

void ModalDialog::fitHeight()
{
    const QRect room = _screenRoom();
    if (!room.isValid())
        return;
    // As tall as the content asks (the toolkit's own fit stops at two thirds of the screen),
    // within the screen; a taller content scrolls inside.
    const int wanted = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
    resize(width(), qMax(qMin(120, room.height()), qMin(wanted, room.height() - 20)));
    if (isVisible() && geometry().bottom() > room.bottom())
        move(x(), qMax(room.top(), room.bottom() - height()));
}

void ModalDialog::_centre()
{
    adjustSize();
    fitHeight();
    const QRect room = _screenRoom();
    const QWidget *owner = parentWidget();
    const QRect area = owner ? QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()) : room;
    if (!area.isValid())
        return;
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(area.center());
    if (room.isValid()) {
        placed.moveBottom(qMin(placed.bottom(), room.bottom()));
        placed.moveTop(qMax(placed.top(), room.top()));
        placed.moveRight(qMin(placed.right(), room.right()));
        placed.moveLeft(qMax(placed.left(), room.left()));
    }
    move(placed.topLeft());
}

QCoro::Task<int> awaitDialog(QDialog *dialog)
{
    if (!dialog)
        co_return QDialog::Rejected;
    auto *end = new DialogEnd;
    QObject::connect(dialog, &QDialog::finished, end, &DialogEnd::finish);
    QObject::connect(dialog, &QObject::destroyed, end, [end] { end->finish(QDialog::Rejected); });
    const int result = co_await qCoro(end, &DialogEnd::ended);
    end->deleteLater();
    co_return result;
}

#include "modal_dialog.moc"
