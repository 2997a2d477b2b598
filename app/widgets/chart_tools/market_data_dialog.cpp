/*
 * Provides the frame and the common pieces for dialogs whose content is replaced as a whole. The
 * constructor sets up an outer layout but no content, so the dialog stays empty until _rebuild()
 * runs; that takes a new widget from _build() and swaps it for the one in _content. The remaining
 * methods make parts for such content: busy and error views, notes, chips and title and close
 * rows.
 */
#include "widgets/chart_tools/market_data_dialog.h"

#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MarketDataDialog::MarketDataDialog(QWidget *context, const QString &name)
    : ModalDialog(context, Outside::Closes)
{
    setObjectName(name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    // The dialog takes the size hint of its content, so it resizes with each swap; the height
    // arguments of busyView() and errorView() set a lower bound for that.
    column->setSizeConstraint(QLayout::SetFixedSize);
    if (LanguageService *language = LanguageService::current())
        connect(language, &LanguageService::changed, this, [this] { _retranslate(); });
}

void MarketDataDialog::_rebuild()
{
    // The new content is built before the old is removed, so _content still points to the old
    // widget while _build() runs.
    QWidget *fresh = _build();
    if (_content) {
        // Out of the tree at once, so that no lookup finds it; deleted later because the click
        // that asked for this build may still be running inside it.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = fresh;
    layout()->addWidget(fresh);
}

QString MarketDataDialog::_t(const QString &key)
{
    return LanguageService::tt(key);
}

QWidget *MarketDataDialog::busyView(int height)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("loadingView"));
    view->setMinimumHeight(height);
    auto *centre = new QHBoxLayout(view);
    centre->addWidget(new BusyIndicator(28), 0, Qt::AlignCenter);
    return view;
}

QWidget *MarketDataDialog::errorView(const QString &text, int height)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("errorView"));
    view->setMinimumHeight(height);
    auto *column = new QVBoxLayout(view);
    // Equal stretches above and below keep the icon and message vertically centred in the minimum
    // height.
    column->addStretch(1);
    QLabel *icon = DialogParts::label(QStringLiteral("⚠"), 30, Colors::falling());
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel *message = DialogParts::label(text, 13, Colors::falling());
    message->setObjectName(QStringLiteral("errorText"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    column->addStretch(1);
    return view;
}

QLabel *MarketDataDialog::centredNote(const QString &text, const QString &name)
{
    QLabel *note = DialogParts::label(text, 13, DialogParts::greyText());
    note->setObjectName(name);
    note->setAlignment(Qt::AlignCenter);
    return note;
}

QPushButton *MarketDataDialog::chip(const QString &text, bool selected)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setCheckable(true);
    button->setChecked(selected);
    // The colours are fixed from `selected` at creation. A click toggles the checked flag but does
    // not restyle the chip, so showing a new choice takes a newly built chip.
    const QColor fill = selected ? Colors::accent : QColor(Qt::transparent);
    const QColor ink = selected ? QColor(Qt::white) : DialogParts::mainText();
    const QColor edge = selected ? Colors::accent : DialogParts::border();
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2;"
                                         " border: 1px solid %3; border-radius: 12px;"
                                         " padding: 3px 12px; }")
                              .arg(fill.name(QColor::HexArgb), ink.name(), edge.name()));
    return button;
}

QPushButton *MarketDataDialog::iconButton(const QString &glyph, const QString &name)
{
    QPushButton *button = DialogParts::textButton(glyph, DialogParts::greyText());
    button->setObjectName(name);
    return button;
}

QWidget *MarketDataDialog::closeRow(const QString &key)
{
    auto *row = new QWidget;
    // This local hides the dialog's own layout() inside the method.
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 4, 16, 10);
    layout->addStretch(1);
    QPushButton *close = DialogParts::textButton(_t(key), Colors::accent);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);
    return row;
}

QHBoxLayout *MarketDataDialog::titleRow(QWidget *holder, const QString &title)
{
    // Installs the layout on holder, which must not have one yet. The row is returned so that the
    // caller can append buttons after the title.
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 12, 12, 8);
    row->setSpacing(8);
    QLabel *text = DialogParts::label(title, 14, DialogParts::mainText(), QFont::DemiBold);
    text->setObjectName(QStringLiteral("title"));
    row->addWidget(text);
    return row;
}
