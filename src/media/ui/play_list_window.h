// The play-list window "Telvoro Playlist": shows the play list, loads, appends and saves play-list
// files, reorders entries by buttons or by drag and drop, and starts and stops playing.
#pragma once

#include <QWidget>

#include "media/play_list.h"

class QLabel;
class QListWidget;
class QPushButton;

class TPlayListForm : public QWidget {
    Q_OBJECT

  public:
    explicit TPlayListForm(QWidget* parent = nullptr);

    // Shows the list's entries again, keeping the selection (limited to the last item).
    void Refresh();
    // The caption and, when the current entry changed, the list; called by the main timer.
    void UpdateCaption();

    void Btn_LoadClick();
    void Btn_AddClick();
    void Btn_SaveClick();
    void Btn_StartClick();
    void Btn_StopClick();
    void Btn_DeleteClick();
    void Btn_MoveUpClick();
    void Btn_MoveDownClick();
    void Btn_HelpClick();
    void PLDblClick();

    QListWidget* List() const { return PL; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Builds the play list anew from the list box's items, keeping the current index.
    void RebuildListFromListBox();
    // Takes the files chosen in an open dialog: a ".m3u" is appended (and becomes the list
    // file when it brought entries), any other name with an extension is added.
    void TakeChosenFiles(const QStringList& files);
    QString InitialFolder() const;
    void PaintItems();
    void UpdateInfo();

    QListWidget* PL = nullptr;
    QLabel* Info1 = nullptr;
    int32_t shownCurrentIndex_ = -1;
};

// Creates the window when needed, applies its saved position and shows it; true when visible.
bool PLAYLIST_ShowForm();
// Closes and deletes the window.
void PLAYLIST_CloseForm();
// The main timer's refresh: caption and list while the window is visible.
void PLAYLIST_UpdateFormCaption(T_PLAYLIST* list);
// Applies the saved position: size limited to the minimum size and 2048, rectangle fitted to
// the screen.
void PLAYLIST_ApplyWindowSettings(QWidget* window);
// Stores the position (visible, not minimised) or only "not visible" into the settings.
void PLAYLIST_SaveWindowSettings(QWidget* window);
// The window while it exists, else null.
TPlayListForm* PLAYLIST_Form();
