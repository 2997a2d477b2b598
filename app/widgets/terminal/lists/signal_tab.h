// The signals tab: a segment row over the service's published signals (cards with entry, take
// profit, stop loss, strength, provider and reason, and their subscribe, order and follow-settings
// actions) and the user's follow trades.
#pragma once

#include "services/session/shell_session.h"
#include "widgets/terminal/lists/list_parts.h"
#include "widgets/terminal/records/terminal_records.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class FollowTab;
class LanguageService;
class QPushButton;
class QStackedWidget;
class QToolButton;

class SignalTab : public QWidget {
    Q_OBJECT
public:
    SignalTab(Translate t, ShellSession &session, LanguageService &language,
              QWidget *parent = nullptr);

    // State, for the panel and tests
    const Json &signalList() const { return _signals; }
    bool isLoading() const { return _signalsLoading; }
    std::optional<QString> message() const
    {
        return _signalsMessage ? std::optional(_signalsMessage->text(_tr)) : std::nullopt;
    }
    QString segment() const { return _signalSegment; }

    QCoro::Task<> _fetchSignals();
    QCoro::Task<> _toggleSignalSubscribe(int index);
    QWidget *_orderFromSignal(const Json &signal);
    void _openFollowSettings(const Json &signal);
    void selectSegment(const QString &segment);
    void retranslate();
    // The account's zone, hours east of UTC, in which the times of both lists are shown.
    void setTzOffsetHours(int hours);

    FollowTab *followTab() const { return _follow; }
    RowList *cards() const { return _cards; }
    QPushButton *segmentButton(const QString &segment) const;
    QToolButton *refreshButton() const { return _refresh; }

signals:
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _show();
    void _showCards();
    void _showSegmentRow();
    QWidget *_card(int index, const Json &signal);
    QString _t(const QString &key) const { return _tr(key); }

    Translate _tr;
    ShellSession &_session;
    LanguageService &_language;
    Json _signals = Json::array();
    bool _signalsLoading = true;
    std::optional<ListNotice> _signalsMessage;
    QString _signalSegment = QStringLiteral("signals");
    int _tzOffsetHours = 8;
    bool _cardsOutdated = false;

    QPushButton *_signalsButton;
    QPushButton *_followsButton;
    QToolButton *_refresh;
    QStackedWidget *_segments;
    StateBody *_signalsBody;
    RowList *_cards;
    FollowTab *_follow;
};
