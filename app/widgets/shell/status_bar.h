// The bottom line of the main window: the price feed and stream state, the signed-in account and
// the local time, refreshed every second and at once when the login, the stream or the language
// changes.
#pragma once

#include <QTimer>
#include <QWidget>

class LanguageService;
class ShellSession;
class QLabel;

class ZolnStatusBar : public QWidget {
    Q_OBJECT
public:
    ZolnStatusBar(ShellSession &session, LanguageService &language, QWidget *parent = nullptr);

    // Works the texts and colours out again from the current state.
    void refresh();

    QString statusText() const;
    QString accountText() const;
    QString timeText() const;

private:
    QString _t(const QString &key) const;

    ShellSession &_session;
    LanguageService &_language;
    QTimer _timer;
    QLabel *_dot;
    QLabel *_status;
    QLabel *_account;
    QLabel *_time;
};
