// SPDX-License-Identifier: MIT
// The setup window, the first window of the program: the player picks the role, the host, the
// port and a name, and Ok starts the game in a game session with its game window.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct GameSettings;
class frmGame;
class WrappedCheckBox;

class frmSetup : public QWidget {
    Q_OBJECT

  public:
    explicit frmSetup(GameSettings& settings, QWidget* parent = nullptr);
    ~frmSetup() override;

  signals:
    // The game that Ok started is over, and with it the program.
    void gameEnded();

  private:
    void Option1_Click(int index);
    void cmdOk_Click();
    void StartGame();

    GameSettings& settings_;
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
    // The window of the game that Ok started; it owns that game's session.
    QPointer<frmGame> gameWindow_;
};
