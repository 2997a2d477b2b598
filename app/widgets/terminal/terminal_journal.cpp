#include "widgets/terminal/terminal_journal.h"

#include "base/line_text.h"

bool TerminalJournal::add(const QString &message, bool allowDuplicate, QTime now)
{
    // Lines carry the service's texts: the kept line is cut, and a repeat is known by that cut.
    const QString kept = LineText::cut(message);
    if (!allowDuplicate && !_lines.isEmpty() && _lines.last().contains(kept))
        return false;
    _lines << QLatin1Char('[') + now.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") +
                  kept;
    while (_lines.size() > maxLines)
        _lines.removeFirst();
    return true;
}

bool TerminalJournal::removeTokenExpiryLines(const QString &expiredText)
{
    QStringList marks{QStringLiteral("token_expired"), QStringLiteral("token expired"),
                      QStringLiteral("登录已过期"), QStringLiteral("登录过期")};
    if (!expiredText.isEmpty())
        marks << expiredText;
    const qsizetype removed = _lines.removeIf([&marks](const QString &line) {
        for (const QString &mark : marks)
            if (line.contains(mark))
                return true;
        return false;
    });
    return removed > 0;
}

namespace {

double amountOf(const Json &record)
{
    return TerminalNumbers::read(record, "amount", TerminalNumbers::Field::Money);
}

} // namespace

bool isDeposit(const Json &record)
{
    const QString kind = firstText(record, {"type", "action"});
    const QString lower = kind.trimmed().toLower();
    // "withdrawing" holds "in": an explicit withdrawal must never read as a deposit.
    if (lower.contains(QLatin1String("withdraw")) || lower == QLatin1String("out"))
        return false;
    return kind.contains(QLatin1String("deposit")) || kind.contains(QLatin1String("in")) ||
           amountOf(record) >= 0;
}

QString fundingLine(const Json &record, int offsetHours, const Translate &t)
{
    QString date = firstText(record, {"created_at", "date"});
    // A date alone names no instant: only a time is moved into the account's zone.
    const auto shown = date.size() > 10
                           ? shownServiceTime(date, offsetHours, QStringLiteral("yyyy-MM-dd HH:mm"))
                           : std::nullopt;
    date = shown ? *shown : date.left(16);
    const bool deposit = isDeposit(record);
    return QLatin1Char('[') + date + QStringLiteral("] ") +
           t(deposit ? QStringLiteral("funding_deposit") : QStringLiteral("funding_withdraw")) +
           QLatin1Char(' ') + (deposit ? QStringLiteral("+") : QString()) +
           TerminalNumbers::fixed(amountOf(record), 2);
}
