#include "screens/store_notices.h"

#include "services/account/terminal_log_bridge.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

using StoreAlerts::Alert;

QString keyOf(const Alert &alert)
{
    switch (alert.kind) {
    case Alert::Kind::SaveFailed:
        return QStringLiteral("store_save_failed");
    case Alert::Kind::KeptAside:
        return QStringLiteral("store_kept_aside");
    case Alert::Kind::LinkKeptAside:
        return QStringLiteral("store_link_kept_aside");
    case Alert::Kind::LeftInPlace:
        return QStringLiteral("store_left_in_place");
    case Alert::Kind::RecordsUnread:
        return alert.textKey;
    }
    return alert.textKey;
}

} // namespace

StoreNotices::StoreNotices(QWidget *window, Translate translate)
    : QObject(window), _window(window), _translate(std::move(translate))
{
    StoreAlerts::listen(this, [this](const Alert &alert) { _take(alert); });
}

StoreNotices::~StoreNotices()
{
    StoreAlerts::stopListening(this);
}

QString StoreNotices::text(const Alert &alert, const Translate &translate)
{
    QString line = translate(keyOf(alert));
    // In a right-to-left text a path keeps its own order only inside an isolate.
    const bool rightToLeft = line.isRightToLeft();
    const auto name = [rightToLeft](const QString &text) {
        return rightToLeft ? QChar(0x2066) + text + QChar(0x2069) : text;
    };
    return line.replace(QStringLiteral("{file}"), name(QFileInfo(alert.path).fileName()))
        .replace(QStringLiteral("{path}"), name(QDir::toNativeSeparators(alert.keptAt)))
        .replace(QStringLiteral("{n}"), QString::number(alert.count))
        .replace(QStringLiteral("{error}"), alert.error);
}

void StoreNotices::_take(const Alert &alert)
{
    if (alert.kind == Alert::Kind::SaveFailed || alert.kind == Alert::Kind::LeftInPlace)
        _kind = NoticeKind::Failure;
    // What the stores report in one go (a start, one save of several stores) is one notice; the
    // journal takes the lines then too, since at the start the terminal panel comes after this.
    if (_waiting.isEmpty())
        QTimer::singleShot(0, this, &StoreNotices::_show);
    const QString line = text(alert, _translate);
    if (!_waiting.contains(line))
        _waiting << line;
}

void StoreNotices::_show()
{
    const QStringList lines = std::exchange(_waiting, {});
    const NoticeKind kind = std::exchange(_kind, NoticeKind::Warning);
    for (const QString &line : lines)
        TerminalLogBridge::add(line);
    if (_window && !lines.isEmpty())
        showNotice(_window, lines.join(QLatin1Char('\n')), kind, 0);
}
