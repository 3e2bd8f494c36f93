// SPDX-License-Identifier: MIT
// The setup window, the first window of the program: the player picks the role, the host, the
// port and a name, and Ok asks for the game, which the program starts beside this window. In the
// client role it asks for the games that announce themselves on this network and lists those it
// is handed.
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <vector>

#include "core/game_settings.h"
#include "core/reach_choices.h"
#include "reach/lan/lan_games_listener.h"
#include "ui/font_scaled_layout.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class WrappedCheckBox;

// Whether the client role listens for the games on this network, and how long a game stays
// listed unheard. Off where nothing may join the network's multicast groups.
struct LanSearch {
    bool on = true;
    int forgetAfterMs = LanGamesListener::ForgetAfterMs;
};

class frmSetup : public QWidget {
    Q_OBJECT

  public:
    // The relay's box is there only when a relay is named.
    frmSetup(GameSettings& settings, LanSearch search, bool relayNamed = false,
             QWidget* parent = nullptr);

    // Brings the list up to date with the games heard lately, in place, so that the chosen game
    // stays chosen; the list's own changes choose nothing.
    void ShowLanGames(std::vector<LanGame> heard);

  signals:
    // Ok passed the checks: the settings hold what the player typed, and the window has hidden
    // until the game asks for it again.
    void gameAsked(GameSettings& settings, ReachChoices reach);
    // The window is open in the client role and wants the games on this network listened for,
    // with the list empty at first; or it no longer does.
    void lanSearchWanted(bool wanted);

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void MakeLanGamesList();
    // Asks for games while the window is open in the client role, and only then.
    void UpdateLanSearch();
    void ShowHeardLanGames();
    // A game's row as the list shows it: whole on one line, or on two, with the end of a name
    // wider than the row or the middle of a long address left out; with its mark when the game
    // was heard in more ways than one.
    QString EntryThatFits(const LanGame& game) const;
    void ChooseLanGame(const QListWidgetItem* item);
    void Option1_Click(int index);
    void cmdOk_Click();
    void AskForGame();

    GameSettings& settings_;
    // The places of the controls below, as drawn for the font that the window was made for.
    FontScaledLayout layout_;
    QPushButton* cmdCancel;
    QPushButton* cmdOk;
    QGroupBox* Frame1;
    QLineEdit* txtName;
    QLineEdit* txtPort;
    QLineEdit* txtServer;
    QLabel* Label3;
    QLabel* Label2;
    QLabel* Label1;
    std::array<QRadioButton*, 2> Option1;
    // The host's choices of how others find the game, below the controls above; server only.
    WrappedCheckBox* chkAnnounce;
    WrappedCheckBox* chkOpenPort;
    WrappedCheckBox* chkRelay = nullptr;
    // The games on this network as last handed in, the list of them below the controls, the line
    // shown when none has been heard for a while or all that were have ended, and the one shown
    // while a row is marked; client only.
    const LanSearch lanSearch_;
    std::vector<LanGame> heard_;
    // Some game was listed since the search began.
    bool heardSome_ = false;
    QLabel* lblLanGames = nullptr;
    QListWidget* lstLanGames = nullptr;
    QLabel* lblNoLanGames = nullptr;
    QLabel* lblLanGamesAlike = nullptr;
    QTimer nothingHeardTimer_;
    bool lanSearching_ = false;
};
