// Route building shared by the trade operations.
#include "services/trade/trade_api_service.h"

#include <QDateTime>

std::optional<QString> TradeApiService::_path(const QString &pattern, const QStringList &parts)
{
    QString path;
    qsizetype from = 0;
    for (const QString &part : parts) {
        const qsizetype at = pattern.indexOf(QLatin1String("{}"), from);
        if (at < 0)
            return std::nullopt;
        // An address resolves "." and ".." segments whatever their encoding, so such an id would
        // reach another route; an empty one would merge two segments.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
        path += pattern.mid(from, at - from) + segment(part);
        from = at + 2;
    }
    return path + pattern.mid(from);
}

QCoro::Task<Json> TradeApiService::_send(QString method, std::optional<QString> path, QString token,
                                         std::optional<Json> body, std::optional<Query> query) const
{
    if (!path)
        co_return _failure(QStringLiteral("invalid_parameters"));
    co_return co_await _request(std::move(method), std::move(*path), std::move(token),
                                std::move(body), std::move(query));
}

QString TradeApiService::_accountTypeText(const QString &accountType)
{
    return accountType == QLatin1String("real") ? QStringLiteral("real")
                                                : QStringLiteral("simulated");
}

QString TradeApiService::_t()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}
