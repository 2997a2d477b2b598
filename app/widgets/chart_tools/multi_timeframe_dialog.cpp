/*
 * Shows one symbol's candles for several periods as a grid of cards and reports the tapped period
 * to the opener. The constructor draws a busy view and starts a coroutine that fetches the periods
 * in turn. Each answer that still finds the dialog alive goes into _candlesByPeriod and causes a
 * rebuild, and the cards take the place of the busy view once that map holds every period. A tap
 * runs the opener's callback first and then accepts the dialog.
 */
#include "widgets/chart_tools/multi_timeframe_dialog.h"

#include "services/trade/market_api_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/chart_tools/candle_sketch.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"
#include "widgets/chart_tools/market_data_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int timeframeBars = 60;
constexpr int kCell = 320;

// A card that answers a tap anywhere on it.
class TapCard : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
signals:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that got the press, even when the pointer has left it
        // since. The test of the rectangle lets the user cancel a tap by dragging off the card.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit tapped();
    }
};

} // namespace

namespace multi_timeframe_dialog {
void showMultiTimeframeDialog(QWidget *context, const QString &symbol,
                              std::function<void(const QString &period)> onPeriod)
{
    (new MultiTimeframeDialog(context, symbol, std::move(onPeriod)))->present();
}
} // namespace multi_timeframe_dialog

// The order here is both the order of fetching and the order of the cards. The list must stay
// static: _loadAll() holds references into it while it waits, possibly longer than the dialog
// lives.
const QStringList &MultiTimeframeDialog::periods()
{
    static const QStringList list{QStringLiteral("M1"), QStringLiteral("M5"), QStringLiteral("M15"),
                                  QStringLiteral("H1")};
    return list;
}

MultiTimeframeDialog::MultiTimeframeDialog(QWidget *context, QString symbol,
                                           std::function<void(const QString &)> onPeriod)
    : MarketDataDialog(context, QStringLiteral("multiTimeframeDialog")), _symbol(std::move(symbol)),
      _onPeriod(std::move(onPeriod))
{
    // _loading is still true here, so this draws the busy view. The coroutine starts at once and
    // goes on by itself although the returned task is dropped.
    _rebuild();
    _loadAll();
}

QCoro::Task<> MultiTimeframeDialog::_loadAll()
{
    // The coroutine can outlive the dialog, so it works with a guarded pointer, which turns null
    // on deletion, and with its own copy of the symbol.
    QPointer<MultiTimeframeDialog> self(this);
    const QString symbol = _symbol;
    for (const QString &period : periods()) {
        const Json answer = co_await MarketApiService::instance().getKline(
            symbol, MarketApiService::periodToInterval(period), timeframeBars);
        // Once the dialog is closed the remaining periods are not asked for.
        if (!self)
            co_return;
        _candlesByPeriod[period] = answer;
        // The keys are distinct, so the size reaches 4 only with the last answer; the three
        // rebuilds before that draw the busy view again. An empty answer counts too, so a period
        // without candles does not hold up the others. The flag must change before _rebuild()
        // reads it.
        if (_candlesByPeriod.size() == periods().size())
            _loading = false;
        _rebuild();
    }
}

QWidget *MultiTimeframeDialog::_build()
{
    auto *content = new QWidget;
    content->setFixedSize(720, 480);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto *title = new QWidget;
    QHBoxLayout *row =
        titleRow(title, _symbol + QStringLiteral("  —  ") + _t(QStringLiteral("multi_tf")));
    row->addStretch(1);
    QPushButton *close = iconButton(QStringLiteral("✕"), QStringLiteral("closeIcon"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    column->addWidget(title);
    if (_loading) {
        column->addWidget(busyView(300), 1);
        return content;
    }
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("cardGrid"));
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(20, 4, 20, 4);
    cells->setSpacing(10);
    // Two cards to a line: indexes 0 to 3 land at (0,0), (0,1), (1,0) and (1,1).
    for (int i = 0; i < periods().size(); ++i)
        cells->addWidget(_card(periods()[i]), i / 2, i % 2);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    grid->setStyleSheet(QStringLiteral("#cardGrid { background: transparent; }"));
    // The grid is filled before it is handed over, because the scroll area sizes it from its size
    // hint at this point. Two cards, the gap and the margins need 690 of the 720 pixels in width,
    // but 658 in height, more than the content's 480, so the grid scrolls vertically.
    scroll->setWidget(grid);
    column->addWidget(scroll, 1);
    return content;
}

QWidget *MultiTimeframeDialog::_card(const QString &period)
{
    const Json candles = _candlesByPeriod.value(period, Json::array());
    auto *card = new TapCard;
    card->setObjectName(QStringLiteral("card_") + period);
    card->setFixedSize(kCell, kCell);
    card->setCursor(Qt::PointingHandCursor);
    // The rule names the card's own id, since a bare border would also be drawn around the labels
    // inside it.
    card->setStyleSheet(QStringLiteral("#card_%1 { border: 1px solid %2; border-radius: 6px; }")
                            .arg(period, DialogParts::border().name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 10);
    auto *head = new QHBoxLayout;
    head->addWidget(DialogParts::label(period, 14, Colors::accent, QFont::Bold));
    head->addStretch(1);
    // back() needs at least one candle; empty() holds for a null as well as for an empty array.
    if (!candles.empty()) {
        QLabel *last = DialogParts::label(
            MarketDataText::periodPrice(period, MarketApiService::priceOf(candles.back(), "close")),
            13, DialogParts::mainText(), QFont::DemiBold);
        last->setObjectName(QStringLiteral("lastClose"));
        head->addWidget(last);
    }
    column->addLayout(head);
    // A single candle still gives a last close in the head, but the sketch is replaced by "--".
    if (candles.size() >= 2) {
        auto *chart = new CandleSketchView(CandleSketches::mini, candles);
        chart->setObjectName(QStringLiteral("miniChart"));
        column->addWidget(chart, 1);
    } else {
        column->addWidget(centredNote(QStringLiteral("--"), QStringLiteral("noChart")), 1);
    }
    // The lambda outlives this call and so holds its own copy of the period. Without a callback a
    // tap just closes the dialog.
    connect(card, &TapCard::tapped, this, [this, period] {
        if (_onPeriod)
            _onPeriod(period);
        accept();
    });
    return card;
}

#include "multi_timeframe_dialog.moc"
