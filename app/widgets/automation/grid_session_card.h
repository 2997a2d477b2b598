// One grid session in the grid tab: its band, state, profit and counts, its buttons and the
// collapsible list of its layers. It shows what it is given and tells what the user asked for.
#pragma once

#include "widgets/automation/grid_labels.h"

#include <QFrame>

#include <optional>

class QPushButton;

class GridSessionCard : public QFrame {
    Q_OBJECT
public:
    // `ordersInFlight`: the session's layer orders sent whose answer is not known yet;
    // `layersInDoubt`: positions of the layers whose order the engine is still looking up.
    GridSessionCard(const GridSession &session, qsizetype ordersInFlight, std::optional<double> bid,
                    std::optional<double> ask, bool expanded,
                    const QList<qsizetype> &layersInDoubt = {}, QWidget *parent = nullptr);

    QString sessionId() const { return _id; }
    // The button of an action, or nullptr when the card does not show it.
    QPushButton *button(GridCard::Action action) const;

signals:
    void actionRequested(const QString &sessionId, GridCard::Action action);
    void expandToggled(const QString &sessionId);

private:
    QWidget *_headline(const GridSession &session);
    QWidget *_profitRow(const GridSession &session, std::optional<double> bid,
                        std::optional<double> ask);
    QWidget *_buttonRow(const GridSession &session, qsizetype ordersInFlight);
    QWidget *_layers(const GridSession &session, bool expanded,
                     const QList<qsizetype> &layersInDoubt);

    QString _id;
    QList<QPair<GridCard::Action, QPushButton *>> _buttons;
};
