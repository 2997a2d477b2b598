// The journal of one terminal panel: time-stamped lines, oldest first, at most 200; and the
// funding lines shown below them.
#pragma once

#include "widgets/terminal/records/terminal_records.h"

#include <QStringList>
#include <QTime>

class TerminalJournal {
public:
    static constexpr int maxLines = 200;

    // `_addLog`: "[HH:MM:SS] message". Without `allowDuplicate` the message is dropped when the
    // last line already contains it. Answers whether a line was added.
    bool add(const QString &message, bool allowDuplicate = true, QTime now = QTime::currentTime());
    void clear() { _lines.clear(); }
    // Drops every line holding a token-expiry text (`expiredText` is the translated message).
    bool removeTokenExpiryLines(const QString &expiredText);

    const QStringList &lines() const { return _lines; }

private:
    QStringList _lines;
};

// The journal tab's line for one funding record; its time in the account's zone, `offsetHours`
// east of UTC.
QString fundingLine(const Json &record, int offsetHours, const Translate &t);
// True when the record is a deposit: an explicit withdrawal kind ("withdraw", "withdrawal",
// "out") never is; otherwise a kind holding "deposit" or "in", or an amount of 0 and above.
bool isDeposit(const Json &record);
