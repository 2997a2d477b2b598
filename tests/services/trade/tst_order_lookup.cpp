// The look-up of an order request whose outcome is unknown, against order lists as the service
// writes them: a create is found only in an order made for what was asked, not listed before the
// request went out and claimed by no other request, whatever its time says; a close by the position
// gone or holding fewer lots; a cancel by the order listed nowhere; a change of levels by the order
// holding every level asked.
#include "services/trade/order_lookup.h"

#include <QTest>

namespace {

// The switch has no default, so a compiler that checks enum switches can report a value added
// later. The empty text after it covers a value outside the enum.
QString foundName(OrderCheck::Found found)
{
    switch (found) {
    case OrderCheck::Found::done:
        return QStringLiteral("done");
    case OrderCheck::Found::notDone:
        return QStringLiteral("not done");
    case OrderCheck::Found::notKnown:
        return QStringLiteral("not known");
    }
    return {};
}

// Builds a listed order that by default has just the values create() asks for, so each row names
// only what differs. The number is derived from the id: "7" gives "ZD7".
Json order(const char *id, const char *created, Json extra = Json::object())
{
    Json map{{"id", id},
             {"order_number", std::string("ZD") + id},
             {"symbol", "EURUSD"},
             {"side", "buy"},
             {"order_type", "limit"},
             {"lots", 0.1},
             {"price", 1.05},
             {"status", "pending"},
             {"created_at", created}};
    // An entry of the same name is replaced and a new one added, so {"status", "open"} overrides
    // pending while open_price joins the rest.
    for (const auto &[key, value] : extra.items())
        map[key] = value;
    return map;
}

} // namespace

class TstOrderLookup : public QObject {
    Q_OBJECT
private slots:
    // Claims are kept outside any single look-up, so they are dropped after each row; one left
    // behind could hide an order that a later row expects to find.
    void cleanup() { OrderLookup::forgetClaimsForTests(); }
    void create_data();
    void create();
    void closeAndCancel_data();
    void closeAndCancel();
    void modify_data();
    void modify();
};

// The ids carry meaning set up in create(): 1 is claimed by another request, 3 was listed before
// this one went out, and 7, 8 and 9 are free to match.
void TstOrderLookup::create_data()
{
    QTest::addColumn<Json>("orders");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("number");
    const char *after = "2024-03-05T10:00:01Z";
    QTest::newRow("made for it") << Json::array({order("7", after)}) << "done"
                                 << "ZD7";
    QTest::newRow("nothing listed") << Json::array() << "not done"
                                    << "";
    QTest::newRow("another price")
        << Json::array({order("7", after, {{"price", 1.04}})}) << "not done"
        << "";
    QTest::newRow("another side") << Json::array({order("7", after, {{"side", "sell"}})})
                                  << "not done"
                                  << "";
    QTest::newRow("other lots") << Json::array({order("7", after, {{"lots", 0.2}})}) << "not done"
                                << "";
    QTest::newRow("a market order is no limit")
        << Json::array({order("7", after, {{"order_type", "market"}})}) << "not done"
        << "";
    // The price field says 1.07 and only open_price has the 1.05 asked for, so a filled order must
    // be compared by its open_price.
    QTest::newRow("filled: the fill is its price")
        << Json::array(
               {order("7", after, {{"status", "open"}, {"price", 1.07}, {"open_price", 1.05}})})
        << "done"
        << "ZD7";
    // Listed before the request went out: another login's order of the same values.
    QTest::newRow("listed before the request") << Json::array({order("3", after)}) << "not done"
                                               << "";
    // Both orders have equal values, so only the known id 3 tells them apart, and 9 must be the
    // one reported.
    QTest::newRow("listed before, and one new")
        << Json::array({order("3", after), order("9", after)}) << "done"
        << "ZD9";
    // The clocks of the terminal and the service need not agree.
    QTest::newRow("stamped an hour early")
        << Json::array({order("7", "2024-03-05T09:00:00Z")}) << "done"
        << "ZD7";
    QTest::newRow("claimed by an earlier request")
        << Json::array({order("1", after), order("8", after)}) << "done"
        << "ZD8";
}

void TstOrderLookup::create()
{
    QFETCH(Json, orders);
    // This has to come before the match: order 1 equals the request in every value, and the claim
    // alone keeps it from being taken.
    OrderLookup::claim(QStringLiteral("1")); // the answer of an earlier, equal order
    const Json body{{"symbol", "EURUSD"},
                    {"side", "buy"},
                    {"order_type", "limit"},
                    {"lots", 0.1},
                    {"price", 1.05}};
    // The ids listed before the request went out. An order among them cannot be its result,
    // however well its values fit.
    const QSet<QString> known{QStringLiteral("3"), QStringLiteral("5")};
    const OrderCheck check = OrderLookup::match(OrderAsk::create(body, known), orders);
    QTEST(foundName(check.found), "found");
    QTEST(check.orderNumber, "number");
}

void TstOrderLookup::closeAndCancel_data()
{
    QTest::addColumn<QString>("kind"); // "close", "close part", "cancel"
    QTest::addColumn<Json>("orders");
    QTest::addColumn<QString>("found");
    const char *at = "2024-03-05T09:00:00Z";
    // The position of 0.5 lots is still whole here, and in the next list 0.3 are left, which is
    // what closing 0.2 of 0.5 leaves.
    const Json held = Json::array({order("5", at, {{"status", "open"}, {"lots", 0.5}})});
    const Json less = Json::array({order("5", at, {{"status", "open"}, {"lots", 0.3}})});
    const Json other = Json::array({order("6", at)});
    QTest::newRow("close: still held") << "close" << held << "not done";
    QTest::newRow("close: gone") << "close" << other << "done";
    QTest::newRow("close part: the lots left") << "close part" << less << "done";
    QTest::newRow("close part: all lots still held") << "close part" << held << "not done";
    // A position that is gone also settles a partial close, since it holds fewer lots than before.
    QTest::newRow("close part: gone") << "close part" << Json::array() << "done";
    QTest::newRow("cancel: still pending")
        << "cancel" << Json::array({order("5", at)}) << "not done";
    // The order is listed as an open position now. It is still there under its id, so the cancel
    // did not take place.
    QTest::newRow("cancel: filled first") << "cancel" << held << "not done";
    QTest::newRow("cancel: gone") << "cancel" << other << "done";
}

void TstOrderLookup::closeAndCancel()
{
    QFETCH(QString, kind);
    QFETCH(Json, orders);
    const QString id = QStringLiteral("5");
    // Without a third argument the whole position is to be closed, and only its absence counts.
    // With 0.2 given, fewer than the 0.5 lots held before are enough.
    const OrderAsk ask = kind == QLatin1String("cancel")  ? OrderAsk::cancel(id)
                         : kind == QLatin1String("close") ? OrderAsk::close(id, 0.5, std::nullopt)
                                                          : OrderAsk::close(id, 0.5, 0.2);
    QTEST(foundName(OrderLookup::match(ask, orders).found), "found");
}

void TstOrderLookup::modify_data()
{
    QTest::addColumn<Json>("orders");
    QTest::addColumn<QString>("found");
    const char *at = "2024-03-05T09:00:00Z";
    // The levels are taken by value, so setting the status changes a copy. The id 5 is the one
    // modify() asks about.
    const auto held = [at](Json levels) {
        levels["status"] = "open";
        return Json::array({order("5", at, levels)});
    };
    // Asked: stop loss 1.08 and the take profit removed (0).
    QTest::newRow("both levels held")
        << held({{"stop_loss", 1.08}, {"take_profit", 0.0}}) << "done";
    // With 0 asked for the take profit, a missing field, a null and 0.0 all count as removed.
    QTest::newRow("a removed level is not listed") << held({{"stop_loss", 1.08}}) << "done";
    QTest::newRow("a removed level listed as null")
        << held({{"stop_loss", 1.08}, {"take_profit", nullptr}}) << "done";
    // One level that differs is enough for "not done", although the take profit is already as
    // asked.
    QTest::newRow("stop loss as it was")
        << held({{"stop_loss", 1.07}, {"take_profit", 0.0}}) << "not done";
    QTest::newRow("take profit still set")
        << held({{"stop_loss", 1.08}, {"take_profit", 1.1}}) << "not done";
    // For a close, a missing position proves success. Here it proves nothing held the new levels,
    // so the answer is "not done".
    QTest::newRow("the position is gone") << Json::array({order("6", at)}) << "not done";
}

void TstOrderLookup::modify()
{
    QFETCH(Json, orders);
    const OrderAsk ask = OrderAsk::modify(QStringLiteral("5"), 1.08, 0.0);
    QTEST(foundName(OrderLookup::match(ask, orders).found), "found");
}

QTEST_MAIN(TstOrderLookup)
#include "tst_order_lookup.moc"
