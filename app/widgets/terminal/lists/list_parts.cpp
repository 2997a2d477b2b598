#include "widgets/terminal/lists/list_parts.h"

#include "base/line_text.h"
#include "ui/dialog_parts.h"
#include "widgets/terminal/records/terminal_look.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A service's text may be a line long: a label that asked for all of it would push the row's
// other parts and its buttons out of the panel. It gives way down to a few words and shows an
// ellipsis where it is cut; a short text keeps its whole width.
class YieldingLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override
    {
        QSize size = QLabel::minimumSizeHint();
        size.setWidth(std::min(size.width(), fontMetrics().averageCharWidth() * 16));
        return size;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QRect room = contentsRect();
        if (wordWrap() || fontMetrics().horizontalAdvance(text()) <= room.width()) {
            QLabel::paintEvent(event);
            return;
        }
        // As a label does, the text's own direction places it and its ellipsis.
        const Qt::LayoutDirection direction =
            text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        QPainter painter(this);
        drawFrame(&painter);
        painter.setLayoutDirection(direction);
        style()->drawItemText(&painter, room, int(QStyle::visualAlignment(direction, alignment())),
                              palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideRight, room.width()),
                              foregroundRole());
    }
};

} // namespace

namespace ListParts {

QLabel *plainLabel(const QString &text, QWidget *parent, const QString &css)
{
    auto *label = new YieldingLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(LineText::cut(text));
    if (!css.isEmpty())
        label->setStyleSheet(css);
    return label;
}

} // namespace ListParts

void ClickRow::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

RowList::RowList(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _host = new QWidget;
    // The rows' texts are in the terminal's tones: the panel's look puts the host on its
    // background.
    _host->setObjectName(QStringLiteral("rowsHost"));
    _column = new QVBoxLayout(_host);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _column->addStretch();
    setWidget(_host);
}

void RowList::clearRows()
{
    while (_column->count() > 1) {
        QLayoutItem *item = _column->takeAt(0);
        if (QWidget *row = item->widget()) {
            row->hide();
            row->deleteLater(); // a click on the row may be what refills the list
        }
        delete item;
    }
}

void RowList::addRow(QWidget *row)
{
    row->setParent(_host);
    _column->insertWidget(_column->count() - 1, row);
}

int RowList::rowCount() const
{
    return _column->count() - 1;
}

QWidget *RowList::row(int index) const
{
    if (index < 0 || index >= rowCount())
        return nullptr;
    return _column->itemAt(index)->widget();
}

StateBody::StateBody(QWidget *content, QWidget *parent) : QStackedWidget(parent), _content(content)
{
    _spinner = new QWidget(this);
    _spinner->setObjectName(QStringLiteral("listSpinner"));
    auto *centre = new QVBoxLayout(_spinner);
    centre->addStretch();
    centre->addWidget(new BusyIndicator(24, _spinner), 0, Qt::AlignCenter);
    centre->addStretch();
    _message = ListParts::plainLabel(
        {}, this,
        QStringLiteral("color: %1; font-size: 13px;").arg(TerminalLook::toneCss(Tone::Secondary)));
    _message->setObjectName(QStringLiteral("listMessage"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    addWidget(_spinner);
    addWidget(_message);
    addWidget(_content);
}

void StateBody::showSpinner()
{
    setCurrentWidget(_spinner);
}

void StateBody::showMessage(const QString &text)
{
    _message->setText(LineText::cut(text));
    setCurrentWidget(_message);
}

void StateBody::showContent()
{
    setCurrentWidget(_content);
}

bool StateBody::showsSpinner() const
{
    return currentWidget() == _spinner;
}

bool StateBody::showsMessage() const
{
    return currentWidget() == _message;
}
