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
#include <QTime>
#include <QVBoxLayout>

namespace {

QWidget *levelCell(const QString &price, const QString &volume, const QColor &colour,
                   const QString &name)
{
    auto *cell = new QWidget;
    cell->setObjectName(name);
    cell->setAttribute(Qt::WA_StyledBackground);
    QColor tint = colour;
    tint.setAlphaF(0.08);
    cell->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 3px; }")
                            .arg(name, tint.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(8, 4, 8, 4);
    QLabel *priceLabel = DialogParts::label(price, 13, colour, QFont::DemiBold);
    priceLabel->setObjectName(QStringLiteral("price"));
    row->addWidget(priceLabel);
    row->addStretch(1);
    QLabel *volumeLabel = DialogParts::label(volume, 12, DialogParts::mainText());
    volumeLabel->setObjectName(QStringLiteral("volume"));
    row->addWidget(volumeLabel);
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
    _rebuild();
    _refreshTimer.setInterval(5000);
    _refreshTimer.callOnTimeout(this, [this] { _load(); });
    _refreshTimer.start();
    _load();
}

QCoro::Task<> DepthDialog::_load()
{
    QPointer<DepthDialog> self(this);
    const std::optional<Json> quote =
        co_await MarketApiService::instance().getMarketPrice(_symbol.toUpper());
    if (!self)
        co_return;
    _loading = false;
    _updateTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    if (!quote) {
        _error = _t(QStringLiteral("depth_data_error"));
    } else {
        _quote = DepthBook::quoteOf(*quote);
        if (_quote.bid && _quote.ask)
            _error.reset();
        else
            _error = _t(QStringLiteral("depth_incomplete"));
    }
    _rebuild();
}

QWidget *DepthDialog::_build()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new QWidget;
    titleRow(title, _t(QStringLiteral("depth_market")) + QStringLiteral(" - ") + _symbol);
    column->addWidget(title);
    QWidget *body = nullptr;
    if (_loading)
        body = busyView(200);
    else if (_error)
        body = errorView(*_error, 200);
    else
        body = _levels();
    body->setFixedWidth(420);
    column->addWidget(body);
    column->addWidget(closeRow(QStringLiteral("close_button")));
    return content;
}

QWidget *DepthDialog::_levels() const
{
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
    grid->addWidget(DialogParts::label(_t(QStringLiteral("bids")), 13, bidColour, QFont::DemiBold),
                    0, 0);
    grid->addWidget(DialogParts::label(_t(QStringLiteral("asks")), 13, askColour, QFont::DemiBold),
                    0, 1);
    for (int side = 0; side < 2; ++side)
        grid->addWidget(
            DialogParts::label(_t(QStringLiteral("price_lots")), 11, DialogParts::greyText()), 1,
            side);
    column->addLayout(grid);
    column->addWidget(DialogParts::divider());

    auto *levels = new QGridLayout;
    levels->setHorizontalSpacing(12);
    levels->setVerticalSpacing(4);
    const auto bids = DepthBook::bidLevels(*_quote.bid, _digits);
    const auto asks = DepthBook::askLevels(*_quote.ask, _digits);
    for (int j = 0; j < DepthBook::kLevels; ++j) {
        levels->addWidget(levelCell(MarketDataText::fixed(bids[j].price, _digits),
                                    MarketDataText::fixed(bids[j].volume, 2), bidColour,
                                    QStringLiteral("bid%1").arg(j)),
                          j, 0);
        levels->addWidget(levelCell(MarketDataText::fixed(asks[j].price, _digits),
                                    MarketDataText::fixed(asks[j].volume, 2), askColour,
                                    QStringLiteral("ask%1").arg(j)),
                          j, 1);
    }
    column->addLayout(levels);
    column->addWidget(DialogParts::divider());

    auto *spreadRow = new QHBoxLayout;
    spreadRow->addWidget(
        DialogParts::label(_t(QStringLiteral("spread_points")), 13, DialogParts::greyText()));
    spreadRow->addStretch(1);
    QLabel *spread = DialogParts::label(DepthBook::spreadText(_quote, _digits), 13, Colors::accent,
                                        QFont::DemiBold);
    spread->setObjectName(QStringLiteral("spreadText"));
    spreadRow->addWidget(spread);
    column->addLayout(spreadRow);
    if (!_updateTime.isEmpty()) {
        QLabel *updated = DialogParts::label(_t(QStringLiteral("updated_at")) +
                                                 QStringLiteral(": ") + _updateTime,
                                             11, DialogParts::greyText());
        updated->setObjectName(QStringLiteral("updatedAt"));
        column->addWidget(updated);
    }
    return view;
}
