/*
 * Lays one item out as a column in a modal dialog: a title, a line with time and source, a
 * divider, the body and a cancel button. Values are read through NewsRecords::field, so a missing
 * time or source is an empty text and its label is left out. The dialog is presented without
 * waiting for it, and cancel ends it through reject.
 */
#include "widgets/terminal/lists/news_detail_dialog.h"

#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/terminal/lists/list_parts.h"
#include "widgets/terminal/lists/news_records.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

using ListParts::plainLabel;

namespace {

// At most two lines, the second cut with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width)
{
    // The text is measured as one long line against twice the width. For a width of 400, up to 800
    // px passes unchanged; a longer one is cut to 800 px less two average characters, a reserve
    // for the room that word wrap leaves unused at the end of the first line.
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= width * 2)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, width * 2 - metrics.averageCharWidth() * 2);
}

} // namespace

namespace news_detail_dialog {

ModalDialog *showNewsDetailDialog(QWidget *context, const Json &item, const Translate &t)
{
    auto *dialog = new ModalDialog(context, ModalDialog::Outside::Closes);
    dialog->setObjectName(QStringLiteral("newsDetailDialog"));
    dialog->setFixedWidth(440);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(18, 14, 18, 12);
    column->setSpacing(8);

    // The key decides, not its text: an item with an empty title keeps an empty heading, and the
    // general wording is for an item without the key.
    const bool hasTitle = item.is_object() && item.contains("title");
    const QString titleText =
        hasTitle ? NewsRecords::field(item, "title") : t(QStringLiteral("news_detail"));
    auto *title = plainLabel({}, dialog, QStringLiteral("font-size: 15px; font-weight: 600;"));
    title->setObjectName(QStringLiteral("newsDetailTitle"));
    title->setWordWrap(true);
    // Size and weight repeat the style sheet above and must change with it, or the cut is reckoned
    // for another font than the one drawn. The 400 comes from the dialog's width: 440 less two
    // margins of 18 leaves 404.
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setText(twoLines(titleText, titleFont, 400));
    title->setToolTip(titleText);
    column->addWidget(title);

    const QString time = NewsRecords::field(item, "time");
    const QString source = NewsRecords::field(item, "source");
    auto *meta = new QHBoxLayout;
    meta->setSpacing(0);
    if (!time.isEmpty()) {
        auto *timeLabel = plainLabel(time, dialog, QStringLiteral("color: grey;"));
        timeLabel->setObjectName(QStringLiteral("newsDetailTime"));
        meta->addWidget(timeLabel);
    }
    if (!time.isEmpty() && !source.isEmpty())
        meta->addWidget(
            plainLabel(QStringLiteral("  ·  "), dialog, QStringLiteral("color: grey;")));
    if (!source.isEmpty()) {
        auto *sourceLabel =
            plainLabel(source, dialog, QStringLiteral("color: %1;").arg(Colors::accent.name()));
        sourceLabel->setObjectName(QStringLiteral("newsDetailSource"));
        meta->addWidget(sourceLabel);
    }
    meta->addStretch();
    column->addLayout(meta);
    column->addWidget(DialogParts::divider());

    auto *content = new QTextBrowser(dialog);
    content->setObjectName(QStringLiteral("newsDetailContent"));
    content->setOpenLinks(false);
    content->setFrameShape(QFrame::NoFrame);
    content->setPlainText(NewsRecords::field(item, "content"));
    // Line height belongs to the text's blocks, so it is merged in after setPlainText has made
    // them.
    QTextCursor all(content->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(spacing);
    content->setMinimumHeight(180);
    column->addWidget(content, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = DialogParts::textButton(t(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("newsDetailCancel"));
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->present();
    return dialog;
}

} // namespace news_detail_dialog
