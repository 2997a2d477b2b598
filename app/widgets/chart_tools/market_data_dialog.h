// The frame that the market-data dialogs share: a modal dialog, closed by a click beside it,
// whose whole content is built anew from its state after every change and after a change of
// language, unless the dialog keeps its content and changes it in place. Also the small chunks
// they have in common (progress view, error view, chips).
#pragma once

#include "ui/modal_dialog.h"

#include <QString>

class QLabel;
class QPushButton;
class QHBoxLayout;

class MarketDataDialog : public ModalDialog {
    Q_OBJECT
public:
    MarketDataDialog(QWidget *context, const QString &name);

protected:
    // The content for the current state; the subclass calls _rebuild() once it is set up.
    virtual QWidget *_build() = 0;
    void _rebuild();
    // After a change of language; by default the content is built anew.
    virtual void _retranslate() { _rebuild(); }

    static QString _t(const QString &key);

    // Parts
    static QWidget *busyView(int height);
    static QWidget *errorView(const QString &text, int height);
    static QLabel *centredNote(const QString &text, const QString &name);
    // A choice chip: the selected one in the accent colour with white text.
    static QPushButton *chip(const QString &text, bool selected);
    // A glyph button at the end of a title row.
    static QPushButton *iconButton(const QString &glyph, const QString &name);
    // A row with one text button of `key` at the right, which closes the dialog.
    QWidget *closeRow(const QString &key);
    // The title row: the text in the dialog's heading style, then whatever the caller adds.
    static QHBoxLayout *titleRow(QWidget *holder, const QString &title);

private:
    QWidget *_content = nullptr;
};
