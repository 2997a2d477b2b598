/*
 * Shows bid and ask levels that DepthBook works out from a single quote. _build makes the frame
 * once, and _show is the one place that turns the state into texts and picks the page, creating
 * the error and levels pages when they are first needed. _load awaits a quote, updates the state
 * and calls _show; the timer repeats this. The error is held as a translation key, so a language
 * change only has to run _show again.
 */
#include "widgets/chart_tools/depth_dialog.h"

#include "services/trade/market_api_service.h"
#include "services/trade/zoln_symbols.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/chart_tools/chart_tool_dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTime>
#include <QVBoxLayout>

namespace {

// One level's cell, its price at the left in the side's colour and its volume at the right, on
// the side's colour at 8 %; the labels are kept to be filled by each answer.
QWidget *levelCell(QLabel *&price, QLabel *&volume, const QColor &colour, const QString &name)
{
    // The stylesheet background needs WA_StyledBackground to be sure of being painted on a bare
    // container, and the #name selector keeps the tint off the labels inside.
    auto *cell = new QWidget;
    cell->setObjectName(name);
    cell->setAttribute(Qt::WA_StyledBackground);
    QColor tint = colour;
    // An alpha of 0.08 is about 20 of 255, so the colour is written as #14rrggbb. HexArgb is
    // required because the default name() drops the alpha.
    tint.setAlphaF(0.08);
    cell->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 3px; }")
                            .arg(name, tint.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(8, 4, 8, 4);
    // `price` and `volume` are references to the caller's pointers: the assignments fill the
    // LevelLabels entry that _show writes to later.
    price = DialogParts::label(QString(), 13, colour, QFont::DemiBold);
    price->setObjectName(QStringLiteral("price"));
    row->addWidget(price);
    row->addStretch(1);
    volume = DialogParts::label(QString(), 12, DialogParts::mainText());
    volume->setObjectName(QStringLiteral("volume"));
    row->addWidget(volume);
    return cell;
}

} // namespace

namespace depth_dialog {
void showDepthDialog(QWidget *context, const QString &symbol)
{
    (new DepthDialog(context, symbol))->present();
}
} // namespace depth_dialog

DepthDialog::DepthDialog(QWidget *context, QString symbol)
    : MarketDataDialog(context, QStringLiteral("depthDialog")), _symbol(std::move(symbol)),
      _digits(int(ZolnSymbols::digits(_symbol)))
{
    // Must come before _load, because _show uses _title and _body without a check.
    _rebuild();
    _refreshTimer.setInterval(refreshInterval);
    _refreshTimer.callOnTimeout(this, [this] { _load(); });
    _refreshTimer.start();
    _load();
}

std::optional<QString> DepthDialog::errorText() const
{
    if (!_errorKey)
        return std::nullopt;
    return _t(*_errorKey);
}

QCoro::Task<> DepthDialog::_load()
{
    QPointer<DepthDialog> self(this);
    // Only the request uses the upper-case symbol; the title shows it as it was passed in.
    const std::optional<Json> quote =
        co_await MarketApiService::instance().getMarketPrice(_symbol.toUpper());
    // The dialog may have been destroyed during the wait, and everything below writes to its
    // members.
    if (!self)
        co_return;
    _loading = false;
    // The local clock at the arrival of the answer, not a time taken from the quote; failed
    // answers set it too.
    _updateTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    if (!quote) {
        _errorKey = QStringLiteral("depth_data_error");
    } else {
        _quote = DepthBook::quoteOf(*quote);
        // _show dereferences both sides, so a quote with only one of them has to leave _errorKey
        // set.
        if (_quote.bid && _quote.ask)
            _errorKey.reset();
        else
            _errorKey = QStringLiteral("depth_incomplete");
    }
    _show();
}

// Meant to run once per dialog: _errorPage and _levelsPage are remembered once made and belong to
// the stack created here, so a second run would leave them in the old one.
QWidget *DepthDialog::_build()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new QWidget;
    titleRow(title, QString());
    // The lookup depends on the object name given by titleRow, as the one for "closeButton" below
    // depends on closeRow. Both pointers are used unchecked, so a renamed child would end in a
    // null dereference.
    _title = title->findChild<QLabel *>(QStringLiteral("title"));
    column->addWidget(title);
    _body = new QStackedWidget;
    _body->setFixedWidth(420);
    _busy = busyView(200);
    _body->addWidget(_busy);
    column->addWidget(_body);
    QWidget *closing = closeRow(QStringLiteral("close_button"));
    _close = closing->findChild<QPushButton *>(QStringLiteral("closeButton"));
    column->addWidget(closing);
    _show();
    return content;
}

// The close button is the one text _show does not set. Pages not on display may keep the old
// language for a while, since _show writes a page's texts before switching to it.
void DepthDialog::_retranslate()
{
    _close->setText(_t(QStringLiteral("close_button")));
    _show();
}

// The levels' page, made with the first quote that has both sides.
QWidget *DepthDialog::_levels()
{
    // The side colours are read once, when the page is made; later answers change only texts. The
    // labels start empty and _show fills them.
    const QColor bidColour = Colors::rising();
    const QColor askColour = Colors::falling();
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("depthLevels"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(16, 4, 16, 8);
    column->setSpacing(6);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    _bidsTitle = DialogParts::label(QString(), 13, bidColour, QFont::DemiBold);
    _asksTitle = DialogParts::label(QString(), 13, askColour, QFont::DemiBold);
    grid->addWidget(_bidsTitle, 0, 0);
    grid->addWidget(_asksTitle, 0, 1);
    for (int side = 0; side < 2; ++side) {
        _priceLots[size_t(side)] = DialogParts::label(QString(), 11, DialogParts::greyText());
        grid->addWidget(_priceLots[size_t(side)], 1, side);
    }
    column->addLayout(grid);
    column->addWidget(DialogParts::divider());

    auto *levels = new QGridLayout;
    levels->setHorizontalSpacing(12);
    levels->setVerticalSpacing(4);
    // Level j of both sides shares grid row j, bids in column 0 and asks in column 1, under object
    // names from bid0 and ask0 upwards.
    for (int j = 0; j < DepthBook::kLevels; ++j) {
        LevelLabels &bid = _bids[size_t(j)];
        LevelLabels &ask = _asks[size_t(j)];
        levels->addWidget(
            levelCell(bid.price, bid.volume, bidColour, QStringLiteral("bid%1").arg(j)), j, 0);
        levels->addWidget(
            levelCell(ask.price, ask.volume, askColour, QStringLiteral("ask%1").arg(j)), j, 1);
    }
    column->addLayout(levels);
    column->addWidget(DialogParts::divider());

    auto *spreadRow = new QHBoxLayout;
    _spreadTitle = DialogParts::label(QString(), 13, DialogParts::greyText());
    spreadRow->addWidget(_spreadTitle);
    spreadRow->addStretch(1);
    _spread = DialogParts::label(QString(), 13, Colors::accent, QFont::DemiBold);
    _spread->setObjectName(QStringLiteral("spreadText"));
    spreadRow->addWidget(_spread);
    column->addLayout(spreadRow);
    _updated = DialogParts::label(QString(), 11, DialogParts::greyText());
    _updated->setObjectName(QStringLiteral("updatedAt"));
    column->addWidget(_updated);
    return view;
}

void DepthDialog::_show()
{
    _title->setText(_t(QStringLiteral("depth_market")) + QStringLiteral(" - ") + _symbol);
    // _loading is true only until the first answer, because _load never sets it again; later
    // refreshes therefore leave the current page up.
    if (_loading) {
        _body->setCurrentWidget(_busy);
        return;
    }
    if (_errorKey) {
        if (!_errorPage) {
            _errorPage = errorView(QString(), 200);
            _error = _errorPage->findChild<QLabel *>(QStringLiteral("errorText"));
            _body->addWidget(_errorPage);
        }
        _error->setText(_t(*_errorKey));
        _body->setCurrentWidget(_errorPage);
        return;
    }
    // Reached only with no error and at least one answer, so both sides of _quote hold a value
    // from here on.
    if (!_levelsPage) {
        _levelsPage = _levels();
        _body->addWidget(_levelsPage);
    }
    _bidsTitle->setText(_t(QStringLiteral("bids")));
    _asksTitle->setText(_t(QStringLiteral("asks")));
    for (QLabel *title : _priceLots)
        title->setText(_t(QStringLiteral("price_lots")));
    const auto bids = DepthBook::bidLevels(*_quote.bid, _digits);
    const auto asks = DepthBook::askLevels(*_quote.ask, _digits);
    for (int j = 0; j < DepthBook::kLevels; ++j) {
        _bids[size_t(j)].price->setText(MarketDataText::fixed(bids[j].price, _digits));
        // Volumes have two decimals whatever the symbol, while prices follow its digits.
        _bids[size_t(j)].volume->setText(MarketDataText::fixed(bids[j].volume, 2));
        _asks[size_t(j)].price->setText(MarketDataText::fixed(asks[j].price, _digits));
        _asks[size_t(j)].volume->setText(MarketDataText::fixed(asks[j].volume, 2));
    }
    _spreadTitle->setText(_t(QStringLiteral("spread_points")));
    _spread->setText(DepthBook::spreadText(_quote, _digits));
    _updated->setText(_t(QStringLiteral("updated_at")) + QStringLiteral(": ") + _updateTime);
    _updated->setVisible(!_updateTime.isEmpty());
    _body->setCurrentWidget(_levelsPage);
}
