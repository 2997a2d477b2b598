// The modal dialogs of the terminal, opened with open() (no nested event loop) and awaited from a
// coroutine through awaitDialog(). A dialog that a click beside it closes answers "rejected".
#pragma once

#include <QDialog>
#include <qcoro/qcorotask.h>

class ModalDialog : public QDialog {
    Q_OBJECT
public:
    enum class Outside {
        Closes, // a click beside the dialog closes it, answering "no"
        Stays,  // a click beside it does nothing (login, loading)
    };

    // `context` is any widget of the window the dialog belongs to; the dialog is centred on that
    // window and deleted when it closes.
    ModalDialog(QWidget *context, Outside outside);

    bool closesOnOutsideClick() const { return _outside == Outside::Closes; }

    // Shows the dialog centred on its window; returns at once.
    void present();

    // As tall as the content asks, within the screen; an open dialog whose content grew calls it
    // again. Showing the dialog does it, too.
    void fitHeight();

    // Rounds the corners by `radius` px: what lies outside is cut away (no window compositing
    // needed), and the edge follows the curve. Content that should show the dialog's own surface
    // and edge leaves its background unpainted and a margin of 1 px.
    void setRoundedEdge(int radius);

protected:
    // Runs when the look changes while the dialog is open (every open dialog follows at once):
    // the dialog's own surface takes the new colours. A dialog whose content is coloured for the
    // look builds that content again here as well.
    virtual void restyle();

    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _centre();
    QRect _screenRoom() const;
    void _styleSurface();

    Outside _outside;
    int _radius = 0;
};

// The result code of `dialog` once it has finished; QDialog::Rejected when it is destroyed
// without finishing, so that the wait always ends.
QCoro::Task<int> awaitDialog(QDialog *dialog);
