/*
 * Lays out one grid session from the values given to the constructor: headline, optional lines,
 * profit, buttons and layers, from top to bottom. The card does not update itself; a change is
 * shown by making another one. The GridCard functions choose the buttons and word the figures,
 * while this code settles order, colours and object names. Clicks leave as signals with the
 * session id, and the owner acts on them.
 */
#include "widgets/automation/grid_session_card.h"

#include "services/automation/grid_engine.h"
#include "services/desktop/language_service.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/automation/automation_parts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// There is no default case, so a compiler can warn when a new tone is left out. Grey leaves the
// switch for the return below, which also serves a value outside the enum.
QColor toneColor(GridCard::Tone tone)
{
    switch (tone) {
    case GridCard::Tone::rising:
        return Colors::rising();
    case GridCard::Tone::falling:
        return Colors::falling();
    case GridCard::Tone::grey:
        break;
    }
    return DialogParts::greyText();
}

// Built like toneColor(): stopped shares the grey return with values outside the enum.
QColor statusDot(GridSessionStatus status)
{
    switch (status) {
    case GridSessionStatus::running:
        return Colors::rising();
    case GridSessionStatus::paused:
        return Colors::warning;
    case GridSessionStatus::stopped:
        break;
    }
    return DialogParts::greyText();
}

// Each figure, price and date in the order it is written, in either direction.
constexpr auto shown = &AutomationParts::asWritten;

// The button has no parent yet; the caller must give it one. Its object name is the localisation
// key, so it can be found by name whatever the language.
QPushButton *actionButton(const GridCard::Button &wanted)
{
    auto *button = new QPushButton(LanguageService::tt(wanted.key));
    button->setObjectName(wanted.key);
    button->setEnabled(wanted.enabled);
    button->setCursor(wanted.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QColor color = wanted.danger ? Colors::falling() : Colors::accent;
    // arg() with two strings fills each marker wherever it recurs, so %1 colours text and border
    // alike. The disabled rule is needed because the first one applies to a disabled button too,
    // which would otherwise look ready to be clicked.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1;"
                                         " border-radius: 3px; padding: 2px 10px;"
                                         " font-size: 11px; background: transparent; }"
                                         " QPushButton:disabled { color: %2; border-color: %2; }")
                              .arg(color.name(), DialogParts::border().name()));
    return button;
}

} // namespace

// The session is read during construction and only its id is kept, so the caller's object need not
// outlive the card.
GridSessionCard::GridSessionCard(const GridSession &session, qsizetype ordersInFlight,
                                 std::optional<double> bid, std::optional<double> ask,
                                 bool expanded, const QList<qsizetype> &layersInDoubt,
                                 QWidget *parent)
    : QFrame(parent), _id(session.id)
{
    // The id makes the name distinct among several cards: session "7" gives "gridCard_7".
    setObjectName(QStringLiteral("gridCard_") + session.id);
    setFrameShape(QFrame::StyledPanel);
    // The selector names this class on purpose. QLabel is itself a QFrame, so a rule for QFrame
    // would draw a border round each label in the card.
    setStyleSheet(QStringLiteral("GridSessionCard { border: 1px solid %1; border-radius: 6px; }")
                      .arg(DialogParts::border().name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    column->addWidget(_headline(session));
    // A line that does not apply is left out rather than added empty, so it takes no height and a
    // search for its object name finds nothing.
    if (const auto stop = GridCard::stopLine(session)) {
        QLabel *line = DialogParts::label(shown(this, *stop), 12, Colors::warning);
        line->setObjectName(QStringLiteral("gridStopLine"));
        column->addWidget(line);
    }
    if (const auto valid = GridCard::validityLine(session)) {
        QLabel *line = DialogParts::label(shown(this, *valid), 12, DialogParts::greyText());
        line->setObjectName(QStringLiteral("gridValidityLine"));
        column->addWidget(line);
    }
    column->addWidget(_profitRow(session, bid, ask));
    // Static and answered from the session alone, so the card needs no engine. The layers in doubt
    // are different: the owner has to ask the engine for them and pass them in.
    if (GridEngine::handOverInDoubt(session)) {
        QLabel *line = DialogParts::label(LanguageService::tt(QStringLiteral("grid_host_checking")),
                                          12, Colors::warning);
        line->setObjectName(QStringLiteral("gridHostCheckingLine"));
        // Without wrapping, the label's minimum width would be the whole sentence and would keep
        // the card from getting narrower.
        line->setWordWrap(true);
        column->addWidget(line);
    }
    if (const auto doubt = GridCard::doubtLine(session, layersInDoubt)) {
        QLabel *line = DialogParts::label(shown(this, *doubt), 12, Colors::warning);
        line->setObjectName(QStringLiteral("gridDoubtLine"));
        line->setWordWrap(true);
        column->addWidget(line);
    }
    // This call also fills _buttons; before it, button() finds nothing.
    column->addWidget(_buttonRow(session, ordersInFlight));
    column->addWidget(_layers(session, expanded, layersInDoubt));
}

// Disabled buttons are found as well. The row owns them, so a returned pointer holds only as long
// as the card, which for the grid tab means until its next rebuild.
QPushButton *GridSessionCard::button(GridCard::Action action) const
{
    for (const auto &[kind, button] : _buttons)
        if (kind == action)
            return button;
    return nullptr;
}

QWidget *GridSessionCard::_headline(const GridSession &s)
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QLabel *symbol = DialogParts::label(s.symbol, 13, {}, QFont::Bold);
    line->addWidget(symbol);
    QLabel *band = DialogParts::label(shown(this, GridCard::bandLine(s)), 12);
    band->setObjectName(QStringLiteral("gridBand"));
    line->addWidget(band);
    // The stretch takes the spare width, which keeps symbol and band together at the start and
    // pushes the state and the hosted badge to the far end.
    line->addStretch();
    QLabel *dot = DialogParts::label(QStringLiteral("●"), 11, statusDot(s.status));
    line->addWidget(dot);
    QLabel *status = DialogParts::label(gridStatusLabel(s.status), 12);
    status->setObjectName(QStringLiteral("gridStatus"));
    line->addWidget(status);
    if (s.hosted) {
        QLabel *badge = DialogParts::label(
            QStringLiteral("☁ ") + LanguageService::tt(QStringLiteral("grid_hosted_badge")), 11,
            Colors::accent);
        badge->setObjectName(QStringLiteral("gridHostedBadge"));
        line->addWidget(badge);
    }
    return row;
}

QWidget *GridSessionCard::_profitRow(const GridSession &s, std::optional<double> bid,
                                     std::optional<double> ask)
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // Either price may be missing and is passed on as it is. `rising` has just two values, so a
    // result not marked as rising takes the falling colour; there is no neutral one.
    const GridCard::ProfitLine profit = GridCard::profitLine(s, bid, ask);
    QLabel *money = DialogParts::label(shown(this, profit.text), 12,
                                       profit.rising ? Colors::rising() : Colors::falling());
    money->setObjectName(QStringLiteral("gridProfit"));
    line->addWidget(money);
    line->addStretch();
    QLabel *counts =
        DialogParts::label(shown(this, GridCard::countsLine(s)), 12, DialogParts::greyText());
    counts->setObjectName(QStringLiteral("gridCounts"));
    line->addWidget(counts);
    return row;
}

QWidget *GridSessionCard::_buttonRow(const GridSession &s, qsizetype ordersInFlight)
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(6);
    for (const GridCard::Button &wanted : GridCard::buttons(s, ordersInFlight)) {
        QPushButton *button = actionButton(wanted);
        button->setParent(row);
        // Copied for the lambda, because `wanted` refers to an element of a temporary list that is
        // gone after the loop, long before a click.
        const GridCard::Action action = wanted.action;
        connect(button, &QPushButton::clicked, this,
                [this, action] { emit actionRequested(_id, action); });
        // The row is built once per card, so each button is entered once and button() can return
        // the first match.
        _buttons.append({action, button});
        line->addWidget(button);
    }
    line->addStretch();
    return row;
}

// The toggle is there in both states, or a closed list could not be opened. The rows are made only
// when expanded: ten layers would mean sixty labels, built again for each new card.
QWidget *GridSessionCard::_layers(const GridSession &s, bool expanded,
                                  const QList<qsizetype> &layersInDoubt)
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *toggle = new QToolButton(box);
    toggle->setObjectName(QStringLiteral("gridLayersToggle"));
    // The mark is part of the text, so that it stays beside the title in either direction and
    // never over it; closed, it points the way the text reads.
    const QString mark = expanded          ? QStringLiteral("▾")
                         : isRightToLeft() ? QStringLiteral("◂")
                                           : QStringLiteral("▸");
    toggle->setText(mark + QLatin1Char(' ') + shown(this, GridCard::layersTitle(s)));
    toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toggle->setAutoRaise(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; font-size: 11px; }")
            .arg(DialogParts::greyText().name()));
    // The card does not open or close itself. It reports the click, and the owner's answer comes
    // back as `expanded` in the next card.
    connect(toggle, &QToolButton::clicked, this, [this] { emit expandToggled(_id); });
    column->addWidget(toggle);
    if (!expanded)
        return box;
    auto *rows = new QWidget(box);
    rows->setObjectName(QStringLiteral("gridLayerRows"));
    auto *grid = new QGridLayout(rows);
    grid->setContentsMargins(16, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(1);
    int r = 0;
    for (const GridCard::LayerRow &layer : GridCard::layerRows(s, layersInDoubt)) {
        const QColor side = layer.sell ? Colors::falling() : Colors::rising();
        // The order here is the column order, since the position in the list becomes the grid
        // column. For the second layer r is 1, and its status goes to row 1, column 3.
        const QList<QPair<QString, QColor>> cells{
            {layer.index, DialogParts::greyText()},  {layer.side, side},
            {layer.price, DialogParts::mainText()},  {layer.status, toneColor(layer.statusTone)},
            {layer.cycles, DialogParts::greyText()}, {layer.tail, DialogParts::greyText()}};
        for (int c = 0; c < cells.size(); ++c)
            grid->addWidget(DialogParts::label(shown(this, cells[c].first), 11, cells[c].second), r,
                            c);
        ++r;
    }
    // Column 5 is the last of the six cells, the tail. It takes the spare width so that the others
    // stay close together; a cell added before it would need this number raised.
    grid->setColumnStretch(5, 1);
    column->addWidget(rows);
    return box;
}
