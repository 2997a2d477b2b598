/*
 * Loads articles or announcements and shows them as clickable rows. A load passes through three
 * steps: fetch keeps the service's answer, _makeItems turns it into display items, and _show picks
 * spinner, notice or rows and reports the change. A new time zone repeats the last two steps on
 * the kept answer, without a request.
 */
#include "widgets/terminal/lists/news_tab.h"

#include "services/desktop/language_service.h"
#include "services/trade/trade_api_service.h"
#include "ui/colors.h"
#include "ui/icons.h"
#include "widgets/terminal/lists/list_parts.h"
#include "widgets/terminal/lists/news_detail_dialog.h"
#include "widgets/terminal/lists/news_records.h"
#include "widgets/terminal/records/terminal_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using ListParts::plainLabel;

NewsTab::NewsTab(Kind kind, Translate t, LanguageService &language, QWidget *parent)
    : QWidget(parent), _kind(kind), _t(std::move(t)), _language(language)
{
    setObjectName(kind == Kind::News ? QStringLiteral("newsTab")
                                     : QStringLiteral("announcementTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _list = new RowList(this);
    _list->setObjectName(kind == Kind::News ? QStringLiteral("newsList")
                                            : QStringLiteral("announcementList"));
    _body = new StateBody(_list, this);
    column->addWidget(_body);
    // Shows the spinner, as _loading starts true; the first load is left to the owner, who must
    // call fetch.
    _show();
}

QString NewsTab::_langOf(const QString &code) const
{
    // News compares the language the service is asked in, so two codes that both map to "en" share
    // one list. Announcements are asked for without a language and compare the app's own code.
    return _kind == Kind::News ? NewsRecords::_newsApiLang(code) : code;
}

void NewsTab::retranslate()
{
    if (_langOf(_language.currentLanguageCode()) == _lang)
        return;
    // After the frame, as the panel's rebuild does; the tab may be gone by then.
    QTimer::singleShot(0, this, [this] { fetch(true); });
}

QCoro::Task<> NewsTab::fetch(bool force)
{
    const QString code = _language.currentLanguageCode();
    const QString lang = _langOf(code);
    // Items kept hidden behind a failed load's notice do not count: the tab shows none, so the
    // timer keeps asking until a load returns some.
    if (!force && lang == _lang && !_items.empty() && !_message)
        co_return;
    // A tick or the first frame while a load is under way: its answer is still to come.
    if (!force && _asking)
        co_return;
    // Set before the wait, so that retranslate already sees the language being asked for, and it
    // stays set if the load fails.
    _lang = lang;
    // The tab can be destroyed while the coroutine waits; after the wait no member may be touched
    // until this pointer has been checked.
    QPointer<NewsTab> self(this);
    const TradeApiService &api = TradeApiService::instance();
    Json answer;
    _asking = true;
    if (_kind == Kind::News)
        answer = co_await api.getNewsArticles(lang);
    else
        answer = co_await api.getAnnouncements();
    if (!self)
        co_return;
    _asking = false;
    _loading = false;
    // Anything but a filled array counts as no data. The notice covers the list, while _answer and
    // _items keep what the last good load brought.
    if (!answer.is_array() || answer.empty()) {
        _message = _t(_kind == Kind::News ? QStringLiteral("no_news_data")
                                          : QStringLiteral("no_announcements"));
    } else {
        _message.reset();
        _answer = std::move(answer);
        // Taken from the code read before the wait, so the suffix fits the language of this load
        // even if the user has switched since.
        _suffix = NewsRecords::_announcementFieldSuffix(code);
        _makeItems();
    }
    _show();
}

void NewsTab::setTzOffsetHours(int hours)
{
    if (hours == _tzOffsetHours)
        return;
    _tzOffsetHours = hours;
    // Before the first good load there is nothing to format again; the next one uses the new
    // offset. Later the times are made anew from the service's maps, since a finished "MM-dd
    // HH:mm" text cannot be shifted.
    if (_answer.empty())
        return;
    _makeItems();
    _show();
}

void NewsTab::_makeItems()
{
    Json items = Json::array();
    for (const Json &map : _answer)
        items.push_back(_kind == Kind::News
                            ? NewsRecords::newsItemFromArticle(map, _tzOffsetHours)
                            : NewsRecords::newsItemFromAnnouncement(map, _suffix, _tzOffsetHours));
    _items = std::move(items);
}

void NewsTab::_show()
{
    // The order matters: _loading holds only until the first answer, so a later load leaves the
    // old rows or notice in view, and a notice goes before items that are still kept.
    if (_loading) {
        _body->showSpinner();
    } else if (_message) {
        _body->showMessage(*_message);
    } else {
        _list->clearRows();
        for (size_t i = 0; i < _items.size(); ++i)
            _list->addRow(_row(int(i), _items.at(i)));
        _body->showContent();
    }
    emit stateChanged();
}

QWidget *NewsTab::_row(int index, const Json &item)
{
    auto *row = new ClickRow;
    row->setObjectName(QStringLiteral("newsRow_%1").arg(index));
    row->setCursor(Qt::PointingHandCursor);
    row->setFixedHeight(TerminalLook::rowHeight + 2);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 0, 10, 0);
    line->setSpacing(8);
    if (_kind == Kind::Announcements)
        line->addWidget(Icons::label(Icon::Megaphone, Colors::accent, 14, row));
    const QString secondary =
        QStringLiteral("color: %1;").arg(TerminalLook::toneCss(Tone::Secondary));
    line->addWidget(plainLabel(
        QLatin1Char('[') + NewsRecords::field(item, "time") + QLatin1Char(']'), row, secondary));
    auto *title = plainLabel(NewsRecords::field(item, "title"), row);
    title->setObjectName(QStringLiteral("newsTitle"));
    title->setMinimumWidth(40);
    // Ignored keeps a long title from asking for its full width: it takes what the other labels
    // leave, down to 40 px, and is shortened with an ellipsis when drawn.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(title, 1);
    if (_kind == Kind::News)
        line->addWidget(plainLabel(NewsRecords::field(item, "source"), row, secondary));
    // The row holds its index, not the item, so a click opens what _items has at that place at
    // that moment.
    connect(row, &ClickRow::clicked, this, [this, index] { openDetail(index); });
    return row;
}

QWidget *NewsTab::openDetail(int index)
{
    if (index < 0 || size_t(index) >= _items.size())
        return nullptr;
    return news_detail_dialog::showNewsDetailDialog(this, _items.at(size_t(index)), _t);
}
