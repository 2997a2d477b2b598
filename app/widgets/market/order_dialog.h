// The new-order dialog: a market or limit order on one symbol with lots, stop loss, take profit and
// time in force, the symbol's quote every 3 s and a margin preview from the service.
#pragma once

#include "services/session/trading_services.h"
#include "widgets/market/order_request.h"

#include "ui/modal_dialog.h"
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

struct OrderDialogOptions {
    std::optional<QString> side; // "buy" or "sell"
    std::optional<double> entryPrice;
    std::optional<double> sl;
    std::optional<double> tp;
};

// Opens the dialog for `symbol` on `context`'s window, or, without a signed-in user, shows the
// notice "login_first_to_order" for 2 s. Returns at once; answers the dialog when one opened.
QDialog *showOrderDialog(QWidget *context, const QString &symbol,
                         const OrderDialogOptions &options = {});

class OrderDialog;

// Every dialog that showOrderDialog opens, whichever view asked for it, so that the main window
// can follow what each one places.
class OrderDialogs : public QObject {
    Q_OBJECT
public:
    static OrderDialogs &instance();

signals:
    void opened(OrderDialog *dialog);
};

class OrderDialog : public ModalDialog {
    Q_OBJECT
public:
    OrderDialog(QWidget *context, const QString &symbol, const OrderDialogOptions &options,
                TradingServices services = TradingServices::current());

    // State, for the view and tests
    QString symbol() const { return _symbol; }
    OrderExecType execType() const { return _type; }
    QString side() const { return _side; }
    bool isSubmitting() const { return _submitting; }
    QString marginText() const { return _marginText; }
    QString bidText() const { return _bidText; }
    QString askText() const { return _askText; }

    // The confirm button: at most one order per confirmation.
    QCoro::Task<> confirmOrder();
    QCoro::Task<> refreshQuote();
    QCoro::Task<> refreshMargin();

    // A shorter period for tests; the default is 3 s.
    void setQuoteIntervalForTests(int ms) { _quoteTimer.setInterval(ms); }
    // An order whose answer did not come whole is being looked up: no other goes out meanwhile.
    bool isChecking() const { return _checking; }
    // An order of the same symbol, side, type and lots is in doubt (`OrderDoubts`), sent from
    // this dialog or another: the dialog says so, and asks before sending.
    bool showsDoubt() const;

signals:
    // The service accepted an order (also when the dialog had closed by then).
    void orderPlaced(const QString &orderNumber);

protected:
    // Enter in a field confirms, as the confirm button does (with its guards); elsewhere it does
    // nothing. It never closes the dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _build();
    void _rebuild();
    void _setType(OrderExecType type);
    void _setSide(const QString &side);
    void _setSubmitting(bool on);
    QCoro::Task<> _loadDefaultLots();
    QCoro::Task<> _submitOrder(std::optional<double> liveMid);
    // The form as an order ask, for comparing it with the orders in doubt.
    OrderAsk _formAsk() const;
    // Asks whether to send although an order like it is in doubt; true when nothing is.
    QCoro::Task<bool> _sendDespiteDoubt();
    void _fail(const QString &text);
    void _failOrder(const Json &answer);

    // What an order that went out is reported as, also once its dialog has closed.
    struct PlacedOrder {
        QPointer<QWidget> context;
        QString symbol;
        QString side; // "buy" or "sell"
        QString lotsText;
        bool market = true;
        QString text() const; // "Buy EURUSD 0.10 lots": the side's word
    };
    // The journal line, the symbol's default lots, the dialog closed, the notice.
    static void _reportPlaced(QPointer<OrderDialog> dialog, const PlacedOrder &order,
                              const QString &number);
    // Looks the order up until its outcome is known, also once the dialog has closed; then the
    // journal and a notice tell it.
    static QCoro::Task<> _settlePlaced(QPointer<OrderDialog> dialog, OrderAsk ask,
                                       LoginSnapshot login, PlacedOrder order, Json answer);
    void _setChecking(bool on);
    QString _t(const QString &key) const;

    TradingServices _services;
    QPointer<QWidget> _context;
    QString _symbol;
    int _digits = 5;
    OrderExecType _type = OrderExecType::market;
    QString _side = QStringLiteral("buy");
    bool _submitting = false;
    bool _checking = false;
    QString _marginText;
    QString _bidText = QStringLiteral("--");
    QString _askText = QStringLiteral("--");
    quint64 _marginRequest = 0; // the newest preview; older answers are dropped
    QTimer _quoteTimer;

    QPushButton *_marketButton = nullptr;
    QPushButton *_limitButton = nullptr;
    QPushButton *_buyButton = nullptr;
    QPushButton *_sellButton = nullptr;
    QLineEdit *_lots = nullptr;
    QList<QPushButton *> _chips;
    QLabel *_marginLine = nullptr;
    QWidget *_limitBox = nullptr;
    QLineEdit *_price = nullptr;
    QComboBox *_tif = nullptr;
    QLineEdit *_stopLoss = nullptr;
    QLineEdit *_takeProfit = nullptr;
    QLabel *_info = nullptr;
    QLabel *_doubtNote = nullptr;
    QPushButton *_confirm = nullptr;
};
