/*
 * Shows the account logins and the chart indicators as a tree of rows that can be opened, tapped
 * and right-clicked. The panel keeps which nodes are open and which leaf is selected; the logins
 * come from the session store. _rebuild describes the tree afresh as Node and Leaf values and has
 * _addRows turn the visible ones into widgets. Taps run callbacks stored in those values, which
 * change the state and rebuild again, so a row's own tap often replaces that row. Login and
 * language changes lead to the same _rebuild.
 */
#include "widgets/market/navigator_panel.h"

#include "services/desktop/language_service.h"
#include "services/session/shell_session.h"
#include "ui/colors.h"
#include "ui/dialog_parts.h"
#include "widgets/market/navigator_tree.h"
#include "widgets/shell/account_details_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using NavigatorTree::Icon;
using NavigatorTree::Leaf;
using NavigatorTree::Node;

namespace {

// The code is used untranslated in the leaf's key and for the callback; the label key is looked up
// in the current language at each rebuild.
struct IndicatorEntry {
    const char *code;
    const char *labelKey;
};

// With "cat_" in front, the id becomes the key of the group's open state. The constructor sets the
// same keys to closed, so a new group needs an entry there too.
struct IndicatorGroup {
    const char *id;
    const char *labelKey;
    std::vector<IndicatorEntry> indicators;
};

// Built on first use and shared from then on. The order here is the order in the tree.
const std::vector<IndicatorGroup> &indicatorCatalogue()
{
    static const std::vector<IndicatorGroup> groups = {
        {"trend",
         "trend_indicators",
         {{"MA", "moving_average"},
          {"EMA", "exponential_average"},
          {"SMMA", "smoothed_average"},
          {"LWMA", "linear_weighted"},
          {"DEMA", "double_exponential"},
          {"TEMA", "triple_exponential"},
          {"BOLL", "bollinger"}}},
        {"oscillator",
         "oscillator_indicators",
         {{"RSI", "rsi"},
          {"MACD", "macd"},
          {"Stochastic", "stochastic"},
          {"KDJ", "kdj"},
          {"Williams%R", "williams_r"},
          {"CCI", "cci"},
          {"ROC", "roc"},
          {"Momentum", "momentum"}}},
        {"trendDir", "trend_direction_indicators", {{"PSAR", "psar"}, {"ADX", "adx"}}},
        {"volatility", "volatility_indicators", {{"ATR", "atr"}, {"BBWd", "bb_width"}}},
        {"volume", "volume_indicators", {{"OBV", "obv"}, {"MFI", "mfi"}}},
    };
    return groups;
}

// A pop-up menu of one 48 px item; choosing it runs `chosen`, dismissing it does nothing.
void popUpOneItemMenu(QWidget *owner, const QPoint &globalPos, const QString &name, Icon glyph,
                      const QColor &glyphColour, const QString &text, std::function<void()> chosen)
{
    // The menu outlives this call, so it lives on the heap and deletes itself when it closes; as a
    // child of the owner it also goes when the owner does.
    auto *menu = new QMenu(owner);
    menu->setObjectName(name);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QStringLiteral("QMenu { padding: 0px; }"
                                       " QMenu::item { padding: 16px 24px 16px 6px;"
                                       " font-size: 13px; }"
                                       " QMenu::icon { padding-left: 12px; }"));
    // A 14 px glyph in the 16 px icon slot of the menu.
    QPixmap slot(32, 32);
    slot.setDevicePixelRatio(2);
    slot.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the icon. Offset 1
        // centres the glyph: (16 - 14) / 2.
        QPainter painter(&slot);
        painter.drawPixmap(1, 1, NavigatorTree::icon(glyph, glyphColour, 14));
    }
    QAction *action = menu->addAction(QIcon(slot), text);
    // With the owner as context, the connection ends with it and `chosen` cannot run for a
    // destroyed owner.
    QObject::connect(action, &QAction::triggered, owner, std::move(chosen));
    // Returns at once without waiting for a choice, so `chosen` must own what it uses and not
    // refer to locals of the caller.
    menu->popup(globalPos);
}

bool isSaved(const QList<SavedSession> &sessions, const QString &accountNumber)
{
    return std::any_of(sessions.cbegin(), sessions.cend(), [&](const SavedSession &session) {
        return session.accountNumber == accountNumber;
    });
}

// The logins the tree lists: the saved ones, and the signed-in login when the store keeps no
// saved entry for it (a login restored without its saved list, or one answered without an
// account): it is signed in, and the tree says so.
QList<SavedSession> listedLogins(const ShellSession &store)
{
    // A copy, so the entry added below shows in the tree without ever reaching the store.
    QList<SavedSession> sessions = store.sessions();
    const LoginSnapshot login = store.login();
    if (!login.isLoggedIn || isSaved(sessions, login.accountNumber))
        return sessions;
    // A login without a user id is listed with 0. The real name stays empty, which makes
    // _accountLeaf show the email on the second line.
    SavedSession current;
    current.userId = login.userId.value_or(0);
    current.email = login.email;
    current.accountNumber = login.accountNumber;
    current.isDemo = login.isDemo;
    sessions.append(current);
    return sessions;
}

} // namespace

// Session and language are held by reference and must outlive the panel. The header, the divider
// and the tree have to exist before the closing _rebuild, which fills all of them.
NavigatorPanel::NavigatorPanel(ShellSession &session, LanguageService &language,
                               IndicatorSelected onIndicatorSelected, QWidget *parent)
    : QWidget(parent), _session(session), _language(language),
      _onIndicatorSelected(std::move(onIndicatorSelected))
{
    setObjectName(QStringLiteral("navigator"));
    // The accounts start open and the indicators closed. These keys must match the ones the two
    // build functions pass to _expandable.
    for (const char *key : {"accounts", "accounts_real", "accounts_demo"})
        _expanded.insert(QString::fromLatin1(key), true);
    for (const char *key : {"indicators", "cat_trend", "cat_oscillator", "cat_trendDir",
                            "cat_volatility", "cat_volume"})
        _expanded.insert(QString::fromLatin1(key), false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    _divider = new QWidget(this);
    _divider->setObjectName(QStringLiteral("navDivider"));
    _divider->setFixedHeight(1);
    column->addWidget(_divider);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("navScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The tree takes the width of the visible area, so the rows fit themselves to it and no
    // sideways scrolling is needed.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One tree widget for the panel's life, so that a rebuild keeps the scroll position.
    _tree = new QWidget;
    _tree->setObjectName(QStringLiteral("navTree"));
    auto *rows = new QVBoxLayout(_tree);
    rows->setContentsMargins(0, 2, 0, 2);
    rows->setSpacing(0);
    _scroll->setWidget(_tree);
    column->addWidget(_scroll, 1);

    // Both signals rebuild everything, since labels, icons and the signed-in mark are fixed when a
    // row is made.
    connect(&_session, &ShellSession::loginChanged, this, &NavigatorPanel::_rebuild);
    connect(&_language, &LanguageService::changed, this, &NavigatorPanel::_rebuild);
    _rebuild();
}

QString NavigatorPanel::_t(const QString &key) const
{
    return _language.t(key);
}

QWidget *NavigatorPanel::_buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("navHeader"));
    header->setFixedHeight(26);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 6, 0);
    row->setSpacing(6);
    auto *glyph = new QLabel(header);
    glyph->setPixmap(NavigatorTree::icon(Icon::AccountTree, Colors::accent, 14));
    row->addWidget(glyph);
    // Created without a text: _refreshChrome sets title, colours and chevron, first through the
    // _rebuild that ends the constructor.
    _title = DialogParts::label(QString(), 12, DialogParts::mainText(), QFont::DemiBold);
    _title->setObjectName(QStringLiteral("navTitle"));
    row->addWidget(_title, 1);
    _chevron = new QLabel(header);
    row->addWidget(_chevron);
    return header;
}

// The style sheets and the chevron picture hold finished colours, so they do not follow a theme
// change by themselves and have to be made again here.
void NavigatorPanel::_refreshChrome()
{
    _title->setText(_t(QStringLiteral("navigation")));
    _title->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(DialogParts::mainText().name()));
    _chevron->setPixmap(NavigatorTree::icon(Icon::Chevron, DialogParts::greyText(), 12));
    _divider->setStyleSheet(QStringLiteral("background: %1;").arg(DialogParts::border().name()));
}

void NavigatorPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The theme changed: the rows paint in its colours anyway, the header is told.
    if (event->type() == QEvent::PaletteChange && _title)
        _refreshChrome();
}

void NavigatorPanel::_rebuild()
{
    QLayout *rows = _tree->layout();
    // Empties the layout down to the stretch added at the end of the last build; that item has no
    // widget and is merely deleted.
    while (QLayoutItem *item = rows->takeAt(0)) {
        // The old row may be running the tap that led here: delete it once that has returned.
        if (QWidget *old = item->widget()) {
            // Hidden before it loses its parent, because a widget without a parent counts as a
            // window of its own. The row thus disappears at once although its deletion comes
            // later.
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget it held.
        delete item;
    }
    // Holds because the constructor gives _tree a QVBoxLayout; another layout there would make
    // this cast invalid.
    auto *column = static_cast<QVBoxLayout *>(rows);
    _addRows(column, _buildAccountNode(), 0);
    _addRows(column, _buildIndicatorsNode(), 0);
    // Takes up the spare height, so that a few rows stay at the top instead of spreading over the
    // panel.
    column->addStretch(1);
    _refreshChrome();
}

void NavigatorPanel::_addRows(QVBoxLayout *rows, const Node &node, int depth)
{
    // Goes depth first: the node's own row, then its child nodes, then its leaves. Under
    // "accounts" at depth 0, "accounts_real" gets depth 1 and its logins depth 2. A closed node
    // adds its own row alone, so what lies beneath it has no widgets.
    rows->addWidget(NavigatorTree::nodeRow(node, depth, _tree));
    if (!node.expanded)
        return;
    for (const Node &child : node.nodes)
        _addRows(rows, child, depth + 1);
    for (const Leaf &leaf : node.leaves)
        rows->addWidget(NavigatorTree::leafRow(leaf, depth + 1, _tree));
}

Node NavigatorPanel::_expandable(const QString &key, const QString &labelKey)
{
    Node node;
    node.key = key;
    node.label = _t(labelKey);
    // Read from the panel's own record, as the nodes are thrown away after each build and could
    // not remember it.
    node.expanded = isExpanded(key);
    // The key is captured by value, because the tap comes long after this function has returned.
    node.onTap = [this, key] { _toggle(key); };
    return node;
}

Node NavigatorPanel::_buildAccountNode()
{
    NavigatorPanel *self = this;
    Node root = _expandable(QStringLiteral("accounts"), QStringLiteral("account"));

    const auto showGroupRightClick = [self](const QPoint &at) { self->_showAddAccountMenu(at); };
    // Fetched once for both groups, so a login lands in exactly one of them, depending on its demo
    // flag.
    const QList<SavedSession> sessions = listedLogins(_session);
    // False comes first, which puts the real accounts above the demo ones.
    for (const bool demo : {false, true}) {
        Node group =
            demo ? _expandable(QStringLiteral("accounts_demo"), QStringLiteral("demo_accounts"))
                 : _expandable(QStringLiteral("accounts_real"), QStringLiteral("real_accounts"));
        group.onRightClick = showGroupRightClick;
        for (const SavedSession &session : sessions)
            if (session.isDemo == demo)
                group.leaves.push_back(_accountLeaf(session));
        // A group without logins gets one leaf saying so, which asks for the login dialog when
        // tapped. Its key is the group's with "_empty" added, such as "accounts_real_empty".
        if (group.leaves.empty()) { // addEmptyPlaceholder
            Leaf placeholder;
            placeholder.key = group.key + QStringLiteral("_empty");
            placeholder.label = _t(QStringLiteral("not_logged_in"));
            placeholder.icon = Icon::AccountCircle;
            placeholder.onTap = [self] { self->_showLoginDialog(); };
            placeholder.onRightClick = showGroupRightClick;
            group.leaves.push_back(placeholder);
        }
        // The group is moved from here and must not be used after this line; the next round makes
        // a new one.
        root.nodes.push_back(std::move(group));
    }
    return root;
}

Leaf NavigatorPanel::_accountLeaf(const SavedSession &session)
{
    NavigatorPanel *self = this;
    const LoginSnapshot login = _session.login();
    Leaf leaf;
    // _tapAccount and the logout menu build the same "acct_" key to set or clear the selection, so
    // the three have to change together.
    leaf.key = QStringLiteral("acct_") + session.accountNumber;
    // A login without an account number would otherwise have a blank label, so its user id stands
    // in.
    leaf.label =
        session.accountNumber.isEmpty() ? QString::number(session.userId) : session.accountNumber;
    leaf.sublabel = session.realName.isEmpty() ? session.email : session.realName;
    // The matching number is not enough: the store must also report a login, or a signed-out
    // account could still carry the check mark.
    leaf.active = login.isLoggedIn && session.accountNumber == login.accountNumber;
    leaf.icon = leaf.active ? Icon::CheckCircle : Icon::Coin;
    leaf.selected = _selectedKey == leaf.key;
    // The session is copied into the callback, since the list it comes from is gone once the tree
    // is built.
    leaf.onTap = [self, session] { self->_tapAccount(session); };
    leaf.onRightClick = [self, number = session.accountNumber](const QPoint &at) {
        self->_showAccountContextMenu(number, at);
    };
    return leaf;
}

Node NavigatorPanel::_buildIndicatorsNode()
{
    NavigatorPanel *self = this;
    Node root = _expandable(QStringLiteral("indicators"), QStringLiteral("indicator"));
    for (const IndicatorGroup &entry : indicatorCatalogue()) {
        // Example: the id "trend" gives the key "cat_trend", under which its open or closed state
        // is kept.
        Node group = _expandable(QStringLiteral("cat_") + QString::fromLatin1(entry.id),
                                 QString::fromLatin1(entry.labelKey));
        group.closedIcon = group.openIcon = Icon::Category;
        for (const IndicatorEntry &indicator : entry.indicators) {
            const QString code = QString::fromLatin1(indicator.code);
            Leaf leaf;
            leaf.key = QStringLiteral("ind_") + code;
            leaf.label = _t(QString::fromLatin1(indicator.labelKey));
            leaf.icon = Icon::LineChart;
            leaf.selected = _selectedKey == leaf.key;
            leaf.onTap = [self, code] {
                // Selecting rebuilds the tree and so retires the row this callback belongs to. The
                // captures are still read afterwards, which works because _rebuild puts off
                // deleting the row.
                self->_select(QStringLiteral("ind_") + code);
                if (self->_onIndicatorSelected)
                    self->_onIndicatorSelected(code);
            };
            group.leaves.push_back(std::move(leaf));
        }
        root.nodes.push_back(std::move(group));
    }
    return root;
}

void NavigatorPanel::_toggle(const QString &key)
{
    // The new state must be stored before the rebuild, which reads it back through _expandable.
    _expanded.insert(key, !isExpanded(key));
    _rebuild();
}

void NavigatorPanel::_select(const QString &key)
{
    // One key serves the whole tree, so selecting an indicator takes the mark off an account and
    // the other way round.
    _selectedKey = key;
    _rebuild();
}

void NavigatorPanel::_tapAccount(const SavedSession &session)
{
    const LoginSnapshot login = _session.login();
    // Worked out anew at the tap. For the account already signed in the switch is left out, and
    // the tap just selects it and shows its details.
    const bool active = login.isLoggedIn && session.accountNumber == login.accountNumber;
    if (!active)
        _session.switchSession(session.accountNumber); // current at once, checked later
    // `session` belongs to the tapped row's callback. It is still valid after a switch that
    // rebuilt the tree, because old rows are deleted later and not on the spot.
    _select(QStringLiteral("acct_") + session.accountNumber);
    // Comes after the switch, because the details are read from the store's current login and not
    // from the tapped session.
    _showAccountDetail();
}

void NavigatorPanel::_showLoginDialog()
{
    // The panel opens no login dialog itself; whoever is connected to the signal decides what to
    // show.
    emit loginDialogRequested();
}

void NavigatorPanel::_showAddAccountMenu(const QPoint &globalPos)
{
    // The pointer turns null if the panel is destroyed before the item is chosen, and the callback
    // tests it first.
    QPointer<NavigatorPanel> self(this);
    popUpOneItemMenu(this, globalPos, QStringLiteral("addAccountMenu"), Icon::PersonAdd,
                     Colors::accent, _t(QStringLiteral("add_account")), [self] {
                         if (self)
                             self->_showLoginDialog();
                     });
}

void NavigatorPanel::_showAccountContextMenu(const QString &accountNumber, const QPoint &globalPos)
{
    QPointer<NavigatorPanel> self(this);
    popUpOneItemMenu(this, globalPos, QStringLiteral("accountMenu"), Icon::Logout,
                     Colors::falling(), _t(QStringLiteral("logout")), [self, accountNumber] {
                         if (!self)
                             return;
                         // Dropping the selection keeps the account from coming back already
                         // marked if it is added again. The field is set directly, as the _rebuild
                         // at the end shows the result.
                         if (self->_selectedKey == QStringLiteral("acct_") + accountNumber)
                             self->_selectedKey = QString();
                         // The signed-in login listed without a saved entry has none to drop.
                         const LoginSnapshot login = self->_session.login();
                         // signOut serves the entry that listedLogins adds on its own. A login
                         // with a saved entry is removed by its number, whether it is the
                         // signed-in one or not.
                         if (login.isLoggedIn && login.accountNumber == accountNumber &&
                             !isSaved(self->_session.sessions(), accountNumber))
                             self->_session.signOut();
                         else
                             self->_session.removeSession(accountNumber);
                         // Rebuilds in any case, so the list and the cleared selection show
                         // without relying on a loginChanged signal.
                         self->_rebuild();
                     });
}

void NavigatorPanel::_showAccountDetail()
{
    // Taken fresh from the store, so after a tap on another account it is the login the switch has
    // just made current.
    const LoginSnapshot login = _session.login();
    // Without a token the read could only be refused, and a refusal drops the login.
    if (!login.userId || login.token.isEmpty())
        return;
    AccountDetails::Look look;
    look.closeKey = QStringLiteral("close_dialog");
    look.textSize = 13;
    AccountDetails::show(this, login, look);
}
