// The least Qt Widgets program that chart_start.sh times beside the terminal: a window of the
// terminal's size with one label, which writes the time of its first painted frame and quits.
// The script builds it itself, so that both builds it compares are measured against the same one.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        if (_reported)
            return;
        _reported = true;
        // After the frame has gone out, as the terminal's probe writes its line.
        QTimer::singleShot(0, this, [] {
            std::printf("[MinimalStart] window painted epoch_ms=%lld\n",
                        static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
            QApplication::quit();
        });
    }

private:
    bool _reported = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Window window;
    auto *column = new QVBoxLayout(&window);
    column->addWidget(new QLabel(QStringLiteral("EURUSD M15"), &window));
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return application.exec();
}
