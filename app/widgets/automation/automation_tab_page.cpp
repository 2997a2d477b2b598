#include "widgets/automation/automation_tab_page.h"

#include <QVBoxLayout>

AutomationTabPage::AutomationTabPage(Factory factory, QWidget *parent)
    : QWidget(parent), _factory(std::move(factory))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

void AutomationTabPage::setActive(bool active)
{
    if (active == !_content.isNull())
        return;
    if (!active) {
        // At once: the tab's hooks are removed before another tab of the same kind is made.
        delete _content.data();
        return;
    }
    _content = _factory ? _factory(this) : nullptr;
    if (_content)
        layout()->addWidget(_content);
}
