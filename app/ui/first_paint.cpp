#include "ui/first_paint.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Watches every paint of the application until one lands in its view: a view covered by its own
// children gets no paint event of its own.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget *view, std::function<void()> then)
        : QObject(view), _view(view), _then(std::move(then))
    {
        qApp->installEventFilter(this);
        // A window that is never exposed (minimised at start, on another desktop) still gets
        // its wiring: the engines must not wait for a look at the window.
        QTimer::singleShot(kLatest, this, [this] { _run(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *painted = static_cast<QWidget *>(watched);
        if (painted != _view && !_view->isAncestorOf(painted))
            return false;
        qApp->removeEventFilter(this);
        // The paint event comes before the painting: the next turn follows the finished frame.
        QTimer::singleShot(0, this, [this] { _run(); });
        return false;
    }

private:
    static constexpr int kLatest = 1000; // ms

    void _run()
    {
        if (!_then)
            return;
        qApp->removeEventFilter(this);
        auto then = std::move(_then);
        _then = nullptr;
        deleteLater();
        then();
    }

    QWidget *_view;
    std::function<void()> _then;
};

} // namespace

void afterFirstPaint(QWidget *view, std::function<void()> then)
{
    new FirstPaintWatch(view, std::move(then));
}
