// The setup window, the first window of the program: the player picks the role, the host, the
// port and a name, and Ok starts the game in a game window.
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

class frmSetup : public QWidget {
    Q_OBJECT

  public:
    explicit frmSetup(GameSettings& settings, QWidget* parent = nullptr);

    // The game window of the game that Ok started, while it is open.
    frmGame* gameWindow() const;

  private:
    void Option1_Click(int index);
    void cmdOk_Click();
    // Shows the first thing that is missing or wrong, if any; gives true when all is well.
    bool CheckInput();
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
    QPointer<frmGame> game_;
};
