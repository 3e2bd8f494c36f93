// SPDX-License-Identifier: MIT
// The setup window's controls, the role choice, the checks at Ok and the start of the game.
#include "ui/frm_setup.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>

#include "core/setup_input.h"
#include "protocol/lan_beacon.h"
#include "reach/reach_texts.h"
#include "ui/font_scaled_layout.h"
#include "ui/information_box.h"
#include "ui/on_screen.h"
#include "ui/select_after_focus.h"
#include "ui/text_box_accessible.h"
#include "ui/ui_texts.h"
#include "ui/wrapped_check_box.h"

namespace {

constexpr int ClientOption = 0;
constexpr int ServerOption = 1;
// The controls above keep the first ControlsHeight pixels; what finds the other player comes
// below them.
constexpr int SetupWidth = 252;
constexpr int SetupHeight = 270;
constexpr int ControlsHeight = 142;
// A host's beacon comes once a second: after this long without one, none is likely to come.
constexpr int NothingHeardMs = 2000;
// Where the list keeps what it knows of each game.
constexpr int AddressRole = Qt::UserRole;
constexpr int PortRole = Qt::UserRole + 1;
constexpr int EntryRole = Qt::UserRole + 2;
// What a list row keeps beside its text, in pixels, whatever the style.
constexpr int EntryMarginPx = 8;

// A label in the frame has the room up to the boxes beside it, the server role's button the room
// up to the frame.
constexpr int FrameLabelRoom = 44;
constexpr int ServerRoleRoom = 68;

template <typename Control>
Control* Named(Control* control, const char* name) {
    control->setObjectName(name);
    return control;
}

QPushButton* MakeButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = Named(new QPushButton(text, parent), name);
    // Neither button answers Enter: only a click, or Space on the focused button, presses it.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The address as a row shows it: the interface that this machine adds to a link-local one means
// nothing to the host's player, and the address that a choice fills in keeps it.
QString ShownAddress(QHostAddress address) {
    address.setScopeId(QString());
    return address.toString();
}

}  // namespace

frmSetup::frmSetup(GameSettings& settings, LanSearch search, bool relayNamed, QWidget* parent)
    // A title and a close button only: the window is neither minimised nor maximised.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      settings_(settings),
      layout_(*this, QSize(SetupWidth, SetupHeight), ControlsHeight),
      lanSearch_(search),
      nothingHeardTimer_(this) {
    setObjectName("frmSetup");
    setWindowTitle(SetupTitle);

    cmdCancel = MakeButton("cmdCancel", CancelText, this);
    cmdOk = MakeButton("cmdOk", OkText, this);
    Frame1 = Named(new QGroupBox(SettingsText, this), "Frame1");
    txtName = Named(new QLineEdit(Frame1), "txtName");
    txtPort = Named(new QLineEdit("43", Frame1), "txtPort");
    txtServer = Named(new QLineEdit(Frame1), "txtServer");
    // Before anything asks for a box's accessible interface, which is made once.
    for (QLineEdit* box : {txtName, txtPort, txtServer}) ReadAsOneRun(*box);
    txtName->setMaxLength(MaxNameLength);
    Label3 = Named(new QLabel(NameLabelText, Frame1), "Label3");
    Label2 = Named(new QLabel(PortLabelText, Frame1), "Label2");
    Label1 = Named(new QLabel(ServerLabelText, Frame1), "Label1");
    Option1[ServerOption] = Named(new QRadioButton(ServerRoleText, this), "Option1(1)");
    Option1[ClientOption] = Named(new QRadioButton(ClientRoleText, this), "Option1(0)");
    Option1[ClientOption]->setChecked(true);
    // A screen reader names each box by its label, not by the frame around them.
    for (auto [label, box] : {std::pair{Label1, txtServer}, {Label2, txtPort}, {Label3, txtName}}) {
        label->setBuddy(box);
        box->setAccessibleName(label->text());
        SelectAfterFocus::Watch(*box);
    }
    chkAnnounce = new WrappedCheckBox(AnnounceText, this);
    chkAnnounce->box()->setObjectName("chkAnnounce");
    chkOpenPort = new WrappedCheckBox(OpenPortText, this);
    chkOpenPort->box()->setObjectName("chkOpenPort");
    if (relayNamed) {
        chkRelay = new WrappedCheckBox(RelayText, this);
        chkRelay->box()->setObjectName("chkRelay");
    }
    MakeLanGamesList();

    layout_.PlaceText(*cmdCancel, QRect(4, 112, 117, 25), 117);
    layout_.PlaceText(*cmdOk, QRect(132, 112, 117, 25), 117);
    layout_.Place(*Frame1, QRect(72, 8, 177, 97));
    layout_.Place(*txtName, QRect(52, 68, 117, 19));
    layout_.Place(*txtPort, QRect(52, 40, 117, 19));
    layout_.Place(*txtServer, QRect(52, 16, 117, 17));
    layout_.PlaceText(*Label3, QRect(8, 68, 37, 17), FrameLabelRoom);
    layout_.PlaceText(*Label2, QRect(8, 40, 29, 17), FrameLabelRoom);
    layout_.PlaceText(*Label1, QRect(8, 16, 45, 17), FrameLabelRoom);
    layout_.PlaceText(*Option1[ServerOption], QRect(4, 40, 69, 17), ServerRoleRoom);
    layout_.PlaceText(*Option1[ClientOption], QRect(4, 12, 65, 17), 65);
    layout_.PlaceText(*lblLanGames, QRect(4, 146, 244, 17), 244);
    // The host's check boxes and the joining player's list share the place below the buttons.
    if (chkRelay) {
        layout_.PlaceColumn({{chkAnnounce, QRect(4, 146, 244, 30)},
                             {chkOpenPort, QRect(4, 182, 244, 30)},
                             {chkRelay, QRect(4, 218, 244, 30)}});
    } else {
        layout_.PlaceColumn({{chkAnnounce, QRect(4, 146, 244, 30)}, {chkOpenPort, QRect(4, 182, 244, 30)}});
    }
    layout_.PlaceColumn({{lstLanGames, QRect(4, 164, 244, 66)}, {lblNoLanGames, QRect(4, 234, 244, 32)}});
    // Nothing heard and a marked row never come at once, so the two lines share one place.
    layout_.PlaceColumn({{lblLanGamesAlike, QRect(4, 234, 244, 32)}});
    layout_.LayOut();

    setTabOrder(Option1[ClientOption], Option1[ServerOption]);
    setTabOrder(Option1[ServerOption], txtServer);
    setTabOrder(txtServer, txtPort);
    setTabOrder(txtPort, txtName);
    setTabOrder(txtName, cmdOk);
    setTabOrder(cmdOk, cmdCancel);
    setTabOrder(cmdCancel, lstLanGames);
    setTabOrder(lstLanGames, chkAnnounce->box());
    setTabOrder(chkAnnounce->box(), chkOpenPort->box());
    if (chkRelay) setTabOrder(chkOpenPort->box(), chkRelay->box());
    Option1[ClientOption]->setFocus();

    for (const int index : {ClientOption, ServerOption}) {
        connect(Option1[index], &QRadioButton::toggled, this, [this, index](bool checked) {
            if (checked) Option1_Click(index);
        });
    }
    connect(cmdOk, &QPushButton::clicked, this, &frmSetup::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);

    settings_.IsServer = false;
    Option1_Click(ClientOption);
}

// The list of games takes the place of the host's check boxes, which the client role hides.
void frmSetup::MakeLanGamesList() {
    lblLanGames = Named(new QLabel(LanGamesTitle, this), "lblLanGames");
    lstLanGames = Named(new QListWidget(this), "lstLanGames");
    lblNoLanGames =
        Named(new QLabel(QString(NoLanGamesText).arg(LanBeaconPort), this), "lblNoLanGames");
    // A screen reader names the list by its label, as it names the boxes.
    lblLanGames->setBuddy(lstLanGames);
    lstLanGames->setAccessibleName(lblLanGames->text());
    lblNoLanGames->setWordWrap(true);
    lblNoLanGames->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblNoLanGames->hide();
    lblLanGamesAlike = Named(new QLabel(LanGamesAlikeText, this), "lblLanGamesAlike");
    lblLanGamesAlike->setWordWrap(true);
    lblLanGamesAlike->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblLanGamesAlike->hide();
    nothingHeardTimer_.setSingleShot(true);
    nothingHeardTimer_.setTimerType(Qt::PreciseTimer);
    nothingHeardTimer_.setInterval(NothingHeardMs);
    connect(&nothingHeardTimer_, &QTimer::timeout, this, &frmSetup::ShowHeardLanGames);
    // A click, a move with the keys, or Enter chooses; the list's own rebuilding does not, nor
    // focus arriving, which makes a row current without selecting it.
    connect(lstLanGames, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> selected = lstLanGames->selectedItems();
        if (!selected.isEmpty()) ChooseLanGame(selected.front());
    });
    connect(lstLanGames, &QListWidget::itemClicked, this, &frmSetup::ChooseLanGame);
    connect(lstLanGames, &QListWidget::itemActivated, this, &frmSetup::ChooseLanGame);
}

// The desktop's font may change while the window is open; the list's rows fit their new width.
void frmSetup::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    layout_.LayOut();
    ShowHeardLanGames();
}

void frmSetup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    UpdateLanSearch();
}

void frmSetup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    UpdateLanSearch();
}

// A window that grew, with a larger font or with the host's boxes, stays where it can be seen.
void frmSetup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    KeepOnItsScreen(*this);
}

void frmSetup::UpdateLanSearch() {
    const bool wanted = lanSearch_.on && isVisible() && !settings_.IsServer;
    lblLanGames->setVisible(lanSearch_.on && !settings_.IsServer);
    lstLanGames->setVisible(lanSearch_.on && !settings_.IsServer);
    if (wanted == lanSearching_) return;
    lanSearching_ = wanted;
    // A search starts with nothing heard and forgets what it heard when it stops.
    heard_.clear();
    heardSome_ = false;
    if (wanted) {
        nothingHeardTimer_.start();
    } else {
        nothingHeardTimer_.stop();
    }
    // A listener that could not start hears nothing, and the line below says what may be why.
    emit lanSearchWanted(wanted);
    ShowHeardLanGames();
}

void frmSetup::ShowLanGames(std::vector<LanGame> heard) {
    heard_ = std::move(heard);
    ShowHeardLanGames();
}

void frmSetup::ShowHeardLanGames() {
    const QSignalBlocker quiet(lstLanGames);
    const std::vector<LanGame>& heard = heard_;
    for (int row = lstLanGames->count() - 1; row >= 0; --row) {
        const auto entry = lstLanGames->item(row)->data(EntryRole).value<std::uint64_t>();
        if (std::none_of(heard.begin(), heard.end(),
                         [&](const LanGame& game) { return game.entry == entry; })) {
            delete lstLanGames->takeItem(row);
        }
    }
    for (std::size_t index = 0; index < heard.size(); ++index) {
        const LanGame& game = heard[index];
        const auto row = static_cast<int>(index);
        QListWidgetItem* item = lstLanGames->item(row);
        if (!item || item->data(EntryRole).value<std::uint64_t>() != game.entry) {
            item = new QListWidgetItem;
            item->setData(EntryRole, QVariant::fromValue(game.entry));
            lstLanGames->insertItem(row, item);
        }
        const QString address = game.address.toString();
        const QString whole = QString(LanGameEntryText)
                                  .arg(game.name, ShownAddress(game.address),
                                       QString::number(game.port));
        item->setText(EntryThatFits(game));
        if (game.alikeCount > 1) {
            const QString number = QString::number(game.alikeNumber);
            const QString count = QString::number(game.alikeCount);
            item->setToolTip(QString(LanGameAlikeEntryText).arg(whole, number, count));
            item->setData(Qt::AccessibleTextRole,
                          QString(LanGameAlikeAccessibleText).arg(whole, number, count));
        } else {
            item->setToolTip(whole);
            item->setData(Qt::AccessibleTextRole, whole);
        }
        item->setData(AddressRole, address);
        item->setData(PortRole, game.port);
    }
    // Games heard and gone say nothing of a firewall: the line says that they have ended.
    heardSome_ = heardSome_ || !heard.empty();
    lblNoLanGames->setText(heardSome_ ? QString(LanGamesEndedText)
                                      : QString(NoLanGamesText).arg(LanBeaconPort));
    lblNoLanGames->setVisible(lanSearching_ && heard.empty() &&
                              (heardSome_ || !nothingHeardTimer_.isActive()));
    lblLanGamesAlike->setVisible(
        lanSearching_ && std::any_of(heard.begin(), heard.end(),
                                     [](const LanGame& game) { return game.alikeCount > 1; }));
    // A screen reader reads the line below the list as the list's own description.
    const QLabel* note = lblNoLanGames->isVisibleTo(this)      ? lblNoLanGames
                         : lblLanGamesAlike->isVisibleTo(this) ? lblLanGamesAlike
                                                               : nullptr;
    lstLanGames->setAccessibleDescription(note ? note->text() : QString());
}

// A row that does not fit the list's width on one line takes two: the name, whole unless it alone
// is wider than the row, then the address, which gives up its middle for the port and the mark.
// A name as long as names go and the port do not fit one line of the list side by side.
QString frmSetup::EntryThatFits(const LanGame& game) const {
    const QString port = QString::number(game.port);
    const auto marked = [&](const QString& text) {
        if (game.alikeCount <= 1) return text;
        return QString(LanGameAlikeEntryText)
            .arg(text, QString::number(game.alikeNumber), QString::number(game.alikeCount));
    };
    const QFontMetrics metrics = lstLanGames->fontMetrics();
    const QString address = ShownAddress(game.address);
    const QString whole = marked(QString(LanGameEntryText).arg(game.name, address, port));
    // The room that a row's text has: the list's inner width less the row's own margins.
    const int room = lstLanGames->viewport()->width() - 2 * lstLanGames->spacing() - EntryMarginPx;
    if (metrics.horizontalAdvance(whole) <= room) return whole;
    const auto where = [&](const QString& shownAddress) {
        return marked(QString(LanGameWhereText).arg(shownAddress, port));
    };
    const int roomForAddress = room - metrics.horizontalAdvance(where(QString()));
    return metrics.elidedText(game.name, Qt::ElideRight, room) + QChar('\n') +
           where(metrics.elidedText(address, Qt::ElideMiddle, std::max(roomForAddress, 0)));
}

void frmSetup::ChooseLanGame(const QListWidgetItem* item) {
    if (!item) return;
    txtServer->setText(item->data(AddressRole).toString());
    txtPort->setText(QString::number(item->data(PortRole).toInt()));
}

void frmSetup::Option1_Click(int index) {
    const bool isClient = index == ClientOption;
    txtServer->setEnabled(isClient);
    Label1->setEnabled(isClient);
    chkAnnounce->setVisible(!isClient);
    chkOpenPort->setVisible(!isClient);
    if (chkRelay) chkRelay->setVisible(!isClient);
    settings_.IsServer = !isClient;
    UpdateLanSearch();
    // Without the list the client role has nothing below the buttons, and no room kept for it.
    layout_.LayOut();
}

void frmSetup::cmdOk_Click() {
    const std::variant<CheckedSetup, SetupProblem> outcome =
        CheckSetupInput(settings_.IsServer, txtServer->text().toStdString(),
                        txtPort->text().toStdString(), txtName->text().toStdString());
    if (const auto* problem = std::get_if<SetupProblem>(&outcome)) {
        ShowInformationBox(this, SetupErrorTitle, QString::fromStdString(problem->message));
        return;
    }
    const CheckedSetup& checked = std::get<CheckedSetup>(outcome);
    settings_.ServerHost = checked.ServerHost;
    settings_.ServerPort = checked.ServerPort;
    settings_.PlayerName = checked.PlayerName;
    AskForGame();
}

void frmSetup::AskForGame() {
    hide();
    emit gameAsked(settings_,
                   {.announceOnNetwork = settings_.IsServer && chkAnnounce->box()->isChecked(),
                    .openRouterPort = settings_.IsServer && chkOpenPort->box()->isChecked(),
                    .joinThroughRelay =
                        settings_.IsServer && chkRelay && chkRelay->box()->isChecked()});
}
