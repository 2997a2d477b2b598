#include "widgets/chart/chart_row_frame.h"

#include "app_globals.h"

namespace ChartRowFrame {

QHBoxLayout *install(QWidget *row, int height)
{
    row->setFixedHeight(height);
    auto *outer = new QHBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(row);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    outer->addWidget(scroll);
    auto *strip = new QWidget(scroll);
    scroll->setWidget(strip);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(6);
    return layout;
}

QString textColour()
{
    return isDarkUi ? QStringLiteral("#E0E0E8") : QStringLiteral("#1E2230");
}

QString secondaryColour()
{
    return isDarkUi ? QStringLiteral("#888888") : QStringLiteral("#8A90A0");
}

} // namespace ChartRowFrame
