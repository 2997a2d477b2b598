/*
 * Shows a DownloadProgress holder as a modal dialog and carries the user's cancel back to it.
 * Progress flows from the holder's changed signal into _refresh, which redraws bar, percentage and
 * error line. Cancel flows the other way: reject emits cancelRequested, which downloadAndInstall
 * has connected to the holder's requestCancel. That function therefore hands the dialog's own
 * holder, not its argument, to the download, so both sides share one object.
 */
#include "widgets/shell/download_progress_dialog.h"

#include "base/app_globals.h"
#include "services/desktop/download_helper.h"
#include "services/desktop/language_service.h"
#include "ui/colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int kContentWidth = 320;
constexpr int kBarHeight = 8;
} // namespace

DownloadProgressDialog::DownloadProgressDialog(QWidget *context, const QString &fileName,
                                               DownloadProgress *state)
    : ModalDialog(context, Outside::Stays), _state(state)
{
    setObjectName(QStringLiteral("downloadDialog"));
    // The substitute holder is a child of the dialog and is destroyed with it; the QPointers to it
    // then read null.
    if (!_state)
        _state = new DownloadProgress(this);
    const QString secondary = isDarkUi ? QStringLiteral("#9A9AB0") : QStringLiteral("#6A6A80");

    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ArrowDown).pixmap(18, 18));
    auto *title = new QLabel(LanguageService::tt(QStringLiteral("downloading")), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(icon);
    titleRow->addWidget(title, 1);

    auto *name = new QLabel(fileName, this);
    name->setObjectName(QStringLiteral("fileName"));
    // The name can come from a URL, so markup characters in it are shown as they are instead of
    // being rendered.
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(secondary));
    name->setWordWrap(true);

    _bar = new QProgressBar(this);
    // Thousandths, so that the bar moves in finer steps than the whole percentages of the label.
    _bar->setRange(0, 1000);
    _bar->setTextVisible(false);
    _bar->setFixedHeight(kBarHeight);

    _percent = new QLabel(this);
    _percent->setObjectName(QStringLiteral("percent"));

    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("error"));
    _error->setTextFormat(Qt::PlainText);
    _error->setWordWrap(true);
    _error->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::red.name()));

    auto *cancel = new QPushButton(LanguageService::tt(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &DownloadProgressDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);

    auto *content = new QVBoxLayout(this);
    content->setContentsMargins(20, 16, 20, 14);
    content->setSpacing(10);
    content->addLayout(titleRow);
    content->addWidget(name);
    content->addWidget(_bar);
    content->addWidget(_percent);
    content->addWidget(_error);
    content->addLayout(buttons);
    // A fixed width gives the two wrapping labels a known line length, from which the dialog's
    // height can be worked out when the text changes.
    for (QWidget *row : {static_cast<QWidget *>(name), static_cast<QWidget *>(_bar),
                         static_cast<QWidget *>(_error)})
        row->setFixedWidth(kContentWidth);

    connect(_state, &DownloadProgress::changed, this, &DownloadProgressDialog::_refresh);
    // A holder passed in may already carry progress or an error, and the signal reports only later
    // changes.
    _refresh();
}

QCoro::Task<DownloadHelper::Outcome>
DownloadProgressDialog::downloadAndInstall(QWidget *context, QUrl url, QString sha256,
                                           QPointer<DownloadProgress> state,
                                           std::function<void()> onCancel)
{
    // Read before url is moved into the helper call below. A URL that yields no file name is shown
    // itself as the dialog's title text for the download.
    const QString fileName = DownloadHelper::installerFileName(url);
    auto *dialog = new DownloadProgressDialog(
        context, fileName.isEmpty() ? url.toDisplayString() : fileName, state);
    // Taken from the dialog because the state argument may be null. As a QPointer it also lets the
    // cancel handler notice a holder that has been deleted.
    QPointer<DownloadProgress> shown = dialog->state();
    connect(dialog, &DownloadProgressDialog::cancelRequested, shown, [shown] {
        if (shown)
            shown->requestCancel();
    });
    dialog->present();
    // This function does not await anything itself, so the dialog is already presented when the
    // caller receives the task.
    return DownloadHelper::downloadAndInstall(std::move(url), std::move(sha256), shown,
                                              std::move(onCancel));
}

void DownloadProgressDialog::reject()
{
    // Emitted before the base class closes the dialog, while the dialog and a holder it may own
    // still exist to pass the cancel on.
    emit cancelRequested();
    ModalDialog::reject();
}

void DownloadProgressDialog::_refresh()
{
    // A holder that has gone is drawn as 0% without an error.
    const double progress = _state ? _state->progress() : 0;
    const QString error = _state ? _state->errorText() : QString();
    // A progress of 0.4567 sets the bar to 457 and the label to 46%. The clamp matters because
    // QProgressBar ignores values outside its range, which would leave the bar at its previous
    // position.
    _bar->setValue(qRound(qBound(0.0, progress, 1.0) * 1000));
    _percent->setText(QString::number(qRound(progress * 100)) + QLatin1Char('%'));
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
    // The error row takes no space while hidden, so the dialog has to be resized when the row
    // appears or goes.
    adjustSize();
}
