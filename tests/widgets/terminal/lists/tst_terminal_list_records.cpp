// The deciding logic of the terminal's lists, without a widget: how alerts are read, synced and
// timed; the signal card's digits, stars and reason and the subscribe answer table; the follow
// rows, statistics and blocked reasons; the news languages and items.
#include "json_compare.h"
#include "machine_zone.h"
#include "widgets/terminal/lists/alert_records.h"
#include "widgets/terminal/lists/follow_records.h"
#include "widgets/terminal/lists/news_records.h"
#include "widgets/terminal/lists/signal_records.h"

#include <QTest>

// Calls the record functions of the alert, signal, follow and news lists as plain values in and
// values out, with no window, network or event loop. Most cases are a pair: the _data slot fills a
// table and its partner feeds each row to the function. The account's offset is passed in as
// hours, and texts go through a translator that returns its key, so results depend on neither the
// machine nor a language. Registering Json as a metatype here is what lets whole records stand in
// table columns.
Q_DECLARE_METATYPE(Json)

namespace {
// Gives each key back unchanged, so an expected text such as "follow_status_open" shows which key
// was asked for, without a language being loaded.
const Translate keys = [](const QString &key) { return key; };
} // namespace

class TstTerminalListRecords : public QObject {
    Q_OBJECT
private slots:
    void alertTime_data();
    void alertTime();
    void listTimesInTheAccountsZone_data();
    void listTimesInTheAccountsZone();
    void alertValues_data();
    void alertValues();
    void alertSyncEntries();
    void alertPriceText_data();
    void alertPriceText();

    void signalDigits_data();
    void signalDigits();
    void signalStars_data();
    void signalStars();
    void signalReason_data();
    void signalReason();
    void subscribeAnswers_data();
    void subscribeAnswers();
    void toggledSignalLosesFollowed();

    void followRows_data();
    void followRows();
    void followStatusAndStats();
    void followBlocked_data();
    void followBlocked();
    void followTradesNewestFirst();

    void newsLanguages_data();
    void newsLanguages();
    void newsItems();
};

void TstTerminalListRecords::alertTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("shown");
    // A time without a zone is taken as UTC, not as local time: 14:07 plus 8 hours is 22:07.
    // Seconds are cut off, not rounded.
    QTest::newRow("without a zone: UTC") << "2024-03-05T14:07:09" << 8 << "2024-03-05 22:07";
    // The date moves along with the hour: 20:07 plus 8 hours is 04:07 on the next day.
    QTest::newRow("utc, account at +8") << "2024-03-05T20:07:09Z" << 8 << "2024-03-06 04:07";
    QTest::newRow("utc, account in UTC") << "2024-03-05T14:07:09Z" << 0 << "2024-03-05 14:07";
    // An offset in the text is honoured: 14:07 at +08:00 is 06:07 UTC, which is 14:07 again for an
    // account at +8.
    QTest::newRow("an offset") << "2024-03-05T14:07:09+08:00" << 8 << "2024-03-05 14:07";
    QTest::newRow("word") << "yesterday" << 8 << "yesterday";
    // Text that is no time is shown as it stands but cut to 16 characters, the length of
    // "2024-03-05 22:07". The word above is shorter and stays whole.
    QTest::newRow("20 unparsable") << "abcdefghijklmnopqrst" << 8 << "abcdefghijklmnop";
    QTest::newRow("empty") << "" << 8 << "-";
}

void TstTerminalListRecords::alertTime()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QTEST(AlertRecords::_formatAlertTime(text, offset), "shown");
}

void TstTerminalListRecords::listTimesInTheAccountsZone_data()
{
    QTest::addColumn<QString>("machineZone");
    QTest::addColumn<QString>("time");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("shown"); // yyyy-MM-dd HH:mm
    // Both rows run under each zone with the same expected text, so a result that leans on the
    // machine's own zone fails in at least one of them.
    for (const char *zone : {"Asia/Shanghai", "UTC", "America/New_York"}) {
        const QString machine = QString::fromLatin1(zone);
        QTest::addRow("%s: UTC, account at +8", zone)
            << machine << "2024-03-05T20:07:09.000Z" << 8 << "2024-03-06 04:07";
        // 02:07 UTC at -5 is 21:07 the day before. Were the text read as local time in Shanghai,
        // it would be 18:07 UTC of the previous day and show 13:07.
        QTest::addRow("%s: without a zone, account at -5", zone)
            << machine << "2024-03-05 02:07:09" << -5 << "2024-03-04 21:07";
    }
}

void TstTerminalListRecords::listTimesInTheAccountsZone()
{
    // The alerts, signals, follow trades, news and announcements show one instant alike.
    QFETCH(QString, machineZone);
    QFETCH(QString, time);
    QFETCH(int, offset);
    QFETCH(QString, shown);
    // Set before the first conversion, so that every call below runs under the row's zone.
    const MachineZone zone(machineZone);
    const std::string text = JsonText::toStd(time);
    QCOMPARE(AlertRecords::_formatAlertTime(time, offset), shown);
    QCOMPARE(SignalRecords::timeText(Json{{"published_at", text}}, offset), shown);
    // The trade has only a time; a missing status is shown as open.
    QCOMPARE(FollowRecords::subtitle(Json{{"fired_at", text}}, offset, keys),
             shown + " · follow_status_open");
    // News lines leave out the year: dropping 5 characters turns "2024-03-06 04:07" into "03-06
    // 04:07".
    const QString monthDay = shown.mid(5);
    QCOMPARE(NewsRecords::newsItemFromArticle(Json{{"published_at", text}}, offset)["time"],
             Json(JsonText::toStd(monthDay)));
    QCOMPARE(NewsRecords::newsItemFromAnnouncement(Json{{"created_at", text}}, "", offset)["time"],
             Json(JsonText::toStd(monthDay)));
}

void TstTerminalListRecords::alertValues_data()
{
    QTest::addColumn<Json>("alert");
    QTest::addColumn<QString>("price");
    QTest::addColumn<qint64>("id");
    // The price may come as text or as a number. It is padded to the digits of its symbol, 5 for
    // EURUSD, so "1.2345" becomes "1.23450".
    QTest::newRow("text price") << Json{{"id", 3}, {"symbol", "EURUSD"}, {"target_price", "1.2345"}}
                                << "1.23450" << qint64(3);
    QTest::newRow("yen digits") << Json{{"id", "17"}, {"symbol", "USDJPY"}, {"target_price", 151.2}}
                                << "151.200" << qint64(17);
    // An id that is present but unreadable becomes 0, which differs from a missing id: that one
    // has no value at all, as alertSyncEntries() checks.
    QTest::newRow("gold digits") << Json{{"id", "abc"},
                                         {"symbol", "XAUUSD"},
                                         {"target_price", 2000}}
                                 << "2000.00" << qint64(0);
    // The alert list matches symbols by case: "usdjpy" is not taken for a yen pair and gets 5
    // digits, whereas the signal list gives the same text 3.
    QTest::newRow("lower case: 5 digits")
        << Json{{"id", 1}, {"symbol", "usdjpy"}, {"target_price", 150}} << "150.00000" << qint64(1);
    // An unreadable price counts as 0, still written with the 2 digits of gold.
    QTest::newRow("unreadable price")
        << Json{{"id", 2}, {"symbol", "XAUUSD"}, {"target_price", "x"}} << "0.00" << qint64(2);
}

void TstTerminalListRecords::alertValues()
{
    QFETCH(Json, alert);
    QTEST(AlertRecords::priceText(alert), "price");
    // The id is optional; it can be dereferenced here because each row has one.
    QTEST(*AlertRecords::alertId(alert), "id");
}

void TstTerminalListRecords::alertSyncEntries()
{
    const Json alerts = Json::parse(R"([{"id": 4, "symbol": "eurusd", "target_price": "1.1",
        "direction": "above"}, {"symbol": "XAUUSD"}])");
    const std::vector<Json> entries = AlertRecords::syncEntries(alerts);
    QCOMPARE(entries.size(), size_t(2));
    // The entry for syncing has its own shape: the symbol in upper case and "target_price" turned
    // into a number under "target".
    QCOMPARE(entries[0],
             Json::parse(R"({"id":4,"symbol":"EURUSD","target":1.1,"direction":"above"})"));
    // A missing id is left out of the entry altogether, while a missing price becomes 0 and a
    // missing direction an empty text.
    QCOMPARE(entries[1], Json::parse(R"({"symbol":"XAUUSD","target":0.0,"direction":""})"));
    QVERIFY(!AlertRecords::alertId(alerts[1]));
    // Here the caller's fallback fills in for the missing direction, unlike the sync entry, which
    // leaves it empty.
    QCOMPARE(AlertRecords::direction(alerts[1], "above"), QStringLiteral("above"));
    // The edit field gets the number as short as it goes but with at least one decimal, not padded
    // to the symbol's digits as in the list.
    QCOMPARE(AlertRecords::editPriceText(2000), QStringLiteral("2000.0"));
    QCOMPARE(AlertRecords::editPriceText(1.085), QStringLiteral("1.085"));
}

void TstTerminalListRecords::alertPriceText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("blanks around") << " 1.5 " << true << 1.5;
    QTest::newRow("comma") << "1,5" << false << 0.0;
    // Zero and negative numbers are readable, so parsing lets them through; a caller that needs a
    // positive price has to check that itself.
    QTest::newRow("zero passes") << "0" << true << 0.0;
    QTest::newRow("negative passes") << "-2" << true << -2.0;
    QTest::newRow("empty") << "" << false << 0.0;
    // Although 1e5 is a number to most parsers, only plain decimals are accepted.
    QTest::newRow("exponent") << "1e5" << false << 0.0;
}

void TstTerminalListRecords::alertPriceText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // An empty optional means unreadable, which keeps it apart from a typed 0.
    const std::optional<double> value = AlertRecords::parsePriceText(text);
    QCOMPARE(value.has_value(), valid);
    if (valid)
        QTEST(*value, "value");
}

void TstTerminalListRecords::signalDigits_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("digits");
    // Signal symbols are matched without regard to case.
    QTest::newRow("gold lower") << "xauusd" << 2;
    QTest::newRow("index") << "US30" << 1;
    QTest::newRow("yen lower") << "usdjpy" << 3;
    QTest::newRow("major") << "EURUSD" << 5;
    // An index is matched by its whole name, so a suffix puts it back to the default of 5 digits.
    QTest::newRow("index name inside") << "US30.cash" << 5;
}

void TstTerminalListRecords::signalDigits()
{
    QFETCH(QString, symbol);
    QTEST(SignalRecords::_getPriceDigits(symbol), "digits");
}

void TstTerminalListRecords::signalStars_data()
{
    QTest::addColumn<Json>("strength");
    QTest::addColumn<QString>("stars");
    // The row is filled up to five with empty stars: 3 gives three full and two empty.
    QTest::newRow("3") << Json(3) << QStringLiteral("★★★☆☆");
    // Zero gives no stars at all, not five empty ones, just as a missing strength does.
    QTest::newRow("0") << Json(0) << QString();
    QTest::newRow("absent") << Json() << QString();
    // Five is the length of the padding and not an upper limit: 7 gives seven full stars.
    QTest::newRow("7") << Json(7) << QStringLiteral("★★★★★★★");
    // The part after the point is dropped, so 4.9 is four stars, not five.
    QTest::newRow("4.9") << Json(4.9) << QStringLiteral("★★★★☆");
    // The count stops at 1000. Without a bound, a huge number would not fit an int, and that
    // conversion is undefined in C++.
    QTest::newRow("huge") << Json(1e300) << QString(1000, QChar(0x2605));
}

void TstTerminalListRecords::signalStars()
{
    QFETCH(Json, strength);
    Json signal = Json::object();
    // A null in the table means that the field is left out, not that it is sent as null.
    if (!strength.is_null())
        signal["strength"] = strength;
    QTEST(SignalRecords::stars(SignalRecords::strength(signal)), "stars");
}

void TstTerminalListRecords::signalReason_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<Json>("signal");
    QTest::addColumn<QString>("reason");
    const Json both{{"reason", "中文"}, {"reason_zh_tw", "--"}, {"reason_en", "English"}};
    // "--" in a language's own field counts as no text, so the plain "reason" is used in its
    // place.
    QTest::newRow("zh_TW placeholder") << "zh_TW" << both << "中文";
    QTest::newRow("en") << "en" << both << "English";
    QTest::newRow("not in the table") << "xx" << both << "中文";
    // The plain reason is the fallback itself, so its "--" is shown as it is.
    QTest::newRow("fallback kept as --") << "en" << Json{{"reason", "--"}} << "--";
    QTest::newRow("note when no reason") << "en" << Json{{"analysis_note", "note"}} << "note";
}

void TstTerminalListRecords::signalReason()
{
    QFETCH(QString, code);
    QFETCH(Json, signal);
    QTEST(SignalRecords::noteLine(signal, code), "reason");
}

void TstTerminalListRecords::subscribeAnswers_data()
{
    QTest::addColumn<bool>("wasSubscribed");
    QTest::addColumn<Json>("answer");
    QTest::addColumn<bool>("done");
    const Json ok{{"success", true}, {"_http_status", 200}};
    const Json missing{{"success", false}, {"_http_status", 404}};
    const Json refused{{"success", false}, {"_http_status", 400}, {"message", "no"}};
    QTest::newRow("subscribe ok") << false << ok << true;
    // The two 404 rows differ only in what was wanted. Nothing to subscribe to is a failure, but
    // nothing to unsubscribe from is already the wished-for state.
    QTest::newRow("subscribe 404 is no subscription") << false << missing << false;
    QTest::newRow("subscribe refused") << false << refused << false;
    QTest::newRow("unsubscribe ok") << true << ok << true;
    QTest::newRow("unsubscribe 404: nothing left") << true << missing << true;
    QTest::newRow("unsubscribe refused") << true << refused << false;
}

void TstTerminalListRecords::subscribeAnswers()
{
    QFETCH(bool, wasSubscribed);
    QFETCH(Json, answer);
    QTEST(SignalRecords::toggleDone(wasSubscribed, answer), "done");
}

void TstTerminalListRecords::toggledSignalLosesFollowed()
{
    const Json signal{{"id", 5}, {"followed", true}};
    QVERIFY(SignalRecords::countsSubscribed(signal));
    // "followed" alone makes a signal count as subscribed, so switching it off has to clear that
    // field as well, or the signal would still be counted.
    QVERIFY(!SignalRecords::countsSubscribed(SignalRecords::toggled(signal, false)));
    // A count of zero is left out of the label rather than shown as "(0)".
    QCOMPARE(SignalRecords::segmentLabel("Signals", 0), QStringLiteral("Signals"));
    QCOMPARE(SignalRecords::segmentLabel("Signals", 3), QStringLiteral("Signals (3)"));
    // Without a name the id stands in, turned from a number into text.
    QCOMPARE(SignalRecords::displayName(Json{{"provider_id", 9}}), QStringLiteral("9"));
    QCOMPARE(SignalRecords::noticeName(Json{{"id", 5}}), QStringLiteral("5"));
}

void TstTerminalListRecords::followRows_data()
{
    QTest::addColumn<Json>("trade");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    // Lot and slippage are rounded to 2 and 4 decimals, so -0.00012 reads -0.0001, while the price
    // stays as short as it is. The profit of 3 does not appear because the trade is still open.
    // 10:00 UTC is 18:00 at +8.
    QTest::newRow("slip and demo")
        << Json{{"symbol", "EURUSD"},
                {"side", "sell"},
                {"lot", 0.1},
                {"filled_price", 1.0845},
                {"slippage", -0.00012},
                {"account_type", "simulated"},
                {"status", "open"},
                {"profit", 3},
                {"fired_at", "2024-03-05T10:00:00.000Z"}}
        << "EURUSD sell 0.10 @1.0845 · follow_slippage -0.0001 · follow_acct_sim"
        << "2024-03-05 18:00 · follow_status_open";
    // A slip of 5e-8 would round to 0.0000, so that part is dropped. Quantity and entry price
    // stand in for lot and filled price, and a missing side reads as buy. With no time, the
    // subtitle starts with its separator.
    QTest::newRow("tiny slip, quantity, real")
        << Json{{"symbol", "XAUUSD"}, {"quantity", 2},          {"entry_price", 2000},
                {"slippage", 5e-8},   {"account_type", "real"}, {"status", "closed"},
                {"profit", -12.5}}
        << "XAUUSD buy 2.00 @2000.0 · follow_acct_real"
        << " · follow_status_closed · -12.50";
    // Missing numbers become 0 and a missing account type leaves its part out. A profit of exactly
    // 0 carries a plus sign.
    QTest::newRow("nothing known") << Json{{"status", "closed"}, {"profit", 0}} << " buy 0.00 @0.0"
                                   << " · follow_status_closed · +0.00";
}

void TstTerminalListRecords::followRows()
{
    QFETCH(Json, trade);
    QTEST(FollowRecords::title(trade, keys), "title");
    QTEST(FollowRecords::subtitle(trade, 8, keys), "subtitle");
}

void TstTerminalListRecords::followStatusAndStats()
{
    QCOMPARE(FollowRecords::_statusFollowLabel("pending"), QStringLiteral("waiting_status"));
    // A status without a label of its own is given back unchanged.
    QCOMPARE(FollowRecords::_statusFollowLabel("rejected"), QStringLiteral("rejected"));
    QCOMPARE(FollowRecords::statusColour("pending"), QColor::fromRgba(0xFFFFA500));
    QCOMPARE(FollowRecords::statusColour("closed"), QColor(Qt::gray));
    // Figures missing from the record show as 0, and the win rate is already a percentage: 58.333
    // is rounded to 58.3, not multiplied.
    QCOMPARE(FollowRecords::statsLine(Json{{"total", 12}, {"win_rate", 58.333}}, keys),
             QStringLiteral("follow_stat_total: 12 · follow_stat_open: 0 · follow_stat_closed: 0 · "
                            "follow_stat_win_rate: 58.3% · follow_stat_profit: 0.00"));
    // With no figures at all there is no line, rather than a line of zeros.
    QCOMPARE(FollowRecords::statsLine(Json::object(), keys), QString());
    // The lot is written as short as possible here, 0.1, whereas the row's title pads it to 0.10.
    QCOMPARE(FollowRecords::closeQuestion(Json{{"symbol", "EURUSD"}, {"lot", 0.1}}, keys),
             QStringLiteral("EURUSD - 0.1"));
}

void TstTerminalListRecords::followBlocked_data()
{
    QTest::addColumn<Json>("event");
    QTest::addColumn<QString>("line");
    // For a known reason the key is "follow_" put before the reason's code.
    QTest::newRow("max lot") << Json{{"symbol", "EURUSD"}, {"reason", "blocked_max_lot"}}
                             << "follow_blocked_log: EURUSD follow_blocked_max_lot";
    QTest::newRow("margin") << Json{{"symbol", "X"}, {"reason", "blocked_insufficient_margin"}}
                            << "follow_blocked_log: X follow_blocked_insufficient_margin";
    // An unknown reason has no key to translate, so the event's own detail is shown.
    QTest::newRow("other reason: detail")
        << Json{{"symbol", "EURUSD"}, {"reason", "weird"}, {"detail", "x"}}
        << "follow_blocked_log: EURUSD x";
    QTest::newRow("no symbol: no line") << Json{{"reason", "blocked_max_lot"}} << QString();
}

void TstTerminalListRecords::followBlocked()
{
    QFETCH(Json, event);
    // An event without a symbol gives no value; it is turned into an empty text only to fit the
    // table's column.
    QTEST(FollowRecords::blockedLine(event, keys).value_or(QString()), "line");
}

void TstTerminalListRecords::followTradesNewestFirst()
{
    // The list holds a bare 7, which must be skipped and not break the sorting, and a trade with
    // only "created_at", which is then the time it is sorted by.
    const Json answer = Json::parse(R"({"success": true, "data": {"items": [
        {"id": 1, "fired_at": "2024-03-05T10:00:00"}, 7,
        {"id": 2, "fired_at": "2024-03-06T09:00:00"}, {"id": 3, "created_at": "2024-03-05T12:00:00"}]}})");
    const Json trades = *FollowRecords::tradesOf(answer);
    // Of four items three remain, newest first: id 2 from the 6th, then id 3 at 12:00 and id 1 at
    // 10:00 on the 5th.
    QCOMPARE(trades.size(), size_t(3));
    QCOMPARE(trades.at(0)["id"], Json(2));
    QCOMPARE(trades.at(1)["id"], Json(3));
    // A failed answer gives no value, so a caller can tell it from an account without trades.
    QVERIFY(!FollowRecords::tradesOf(Json{{"success", false}}));
}

void TstTerminalListRecords::newsLanguages_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("newsLang");
    QTest::addColumn<QString>("suffix");
    // Simplified Chinese has no suffix because its texts are in the plain fields, "title" and
    // "content".
    QTest::newRow("zh_CN") << "zh_CN"
                           << "zh-CN"
                           << "";
    // The two forms differ on purpose: the request uses a hyphen and capitals, the field names an
    // underscore and lower case.
    QTest::newRow("zh_TW") << "zh_TW"
                           << "zh-TW"
                           << "zh_tw";
    QTest::newRow("ja") << "ja"
                        << "ja"
                        << "ja";
    QTest::newRow("en") << "en"
                        << "en"
                        << "en";
    // A language outside the table falls back to English for both.
    QTest::newRow("unknown") << "fr"
                             << "en"
                             << "en";
}

void TstTerminalListRecords::newsLanguages()
{
    QFETCH(QString, code);
    QTEST(NewsRecords::_newsApiLang(code), "newsLang");
    QTEST(NewsRecords::_announcementFieldSuffix(code), "suffix");
}

void TstTerminalListRecords::newsItems()
{
    // The title must come through with its markup untouched. "time" serves when "published_at" is
    // missing: 14:07 at +02:00 is 12:07 UTC and 20:07 at +8. The summary becomes the content.
    const Json article{
        {"title", "<b>Gold</b>"}, {"time", "2024-03-05T14:07:09+02:00"}, {"summary", "s"}};
    QCOMPARE(
        NewsRecords::newsItemFromArticle(article, 8),
        Json::parse(R"({"title":"<b>Gold</b>","time":"03-05 20:07","source":"","content":"s"})"));
    // Text that is no time is shown as it came.
    QCOMPARE(NewsRecords::articleTime("soon", 8), QStringLiteral("soon"));
    QCOMPARE(NewsRecords::articleTime("2024-03-05T14:07:09", 0), QStringLiteral("03-05 14:07"));

    // Both the wanted title and the plain one are empty, so the English one has to be found; the
    // content exists in the wanted language and needs no fallback.
    const Json announcement{
        {"title", ""},       {"title_zh_tw", ""},         {"title_en", "Maintenance"},
        {"content", "正文"}, {"content_zh_tw", "正文繁"}, {"created_at", "2024-03-05T14:07:09Z"}};
    const Json item = NewsRecords::newsItemFromAnnouncement(announcement, "zh_tw", 9);
    QCOMPARE(item["title"], Json("Maintenance"));
    QCOMPARE(item["content"], Json("正文繁"));
    QCOMPARE(item["source"], Json("PIMO"));
    // 14:07 UTC plus 9 hours.
    QCOMPARE(item["time"], Json("03-05 23:07"));
    // An empty suffix reads the plain field, even though a text for another language is there.
    QCOMPARE(NewsRecords::newsItemFromAnnouncement(announcement, "", 9)["content"], Json("正文"));
}

QTEST_GUILESS_MAIN(TstTerminalListRecords)
#include "tst_terminal_list_records.moc"
