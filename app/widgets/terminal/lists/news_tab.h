// The news tab and the announcements tab: the service's articles in the user's language, or its
// announcements with their texts in that language; loaded at start and after every change of
// language, retried by the panel's 60 s timer only while the list is empty. A tap on a row opens
// the detail dialog.
#pragma once

#include "widgets/terminal/records/terminal_records.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class LanguageService;
class RowList;
class StateBody;

class NewsTab : public QWidget {
    Q_OBJECT
public:
    enum class Kind { News, Announcements };

    NewsTab(Kind kind, Translate t, LanguageService &language, QWidget *parent = nullptr);

    // State, for the panel and tests
    const Json &items() const { return _items; }
    bool isLoading() const { return _loading; }
    std::optional<QString> message() const { return _message; }
    // The language of the last load ("" before the first).
    QString loadedLang() const { return _lang; }

    // `_fetchNews` / `_fetchAnnouncements`: without force, a list that shows items in the current
    // language is not asked for again.
    QCoro::Task<> fetch(bool force = false);
    // After a language change: a forced load when the list's language is no longer current.
    void retranslate();
    // The account's zone, hours east of UTC, in which the times are shown.
    void setTzOffsetHours(int hours);

    RowList *list() const { return _list; }
    // The row's detail dialog, as a tap opens it.
    QWidget *openDetail(int index);

signals:
    void stateChanged();

private:
    QString _langOf(const QString &code) const;
    void _show();
    QWidget *_row(int index, const Json &item);

    Kind _kind;
    Translate _t;
    LanguageService &_language;
    void _makeItems();

    Json _answer = Json::array(); // the service's maps of the last load that brought any
    QString _suffix;              // and the field suffix of its language
    Json _items = Json::array();
    int _tzOffsetHours = 8;
    bool _loading = true;
    bool _asking = false; // a load is under way
    std::optional<QString> _message;
    QString _lang;
    StateBody *_body;
    RowList *_list;
};
