// The scrolling body of a dialog that asks for the height of its whole content, so that the
// dialog opens without a scroll where the screen has room for it.
#pragma once

#include <QScrollArea>

class ContentScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit ContentScroll(QWidget *parent = nullptr);

    // The content at the area's width, wrapped lines included; no bound of its own (the dialog
    // keeps itself within the screen).
    QSize sizeHint() const override;
};
