// The play-list window.
#include "media/ui/play_list_window.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "analysis/input/analysis_input.h"
#include "app/file_analysis_commands.h"
#include "config/data_folders.h"
#include "config/user_config.h"
#include "util/help_launcher.h"

namespace {

// Shows AudioPlayList in a list box and turns clicks and drags into changes of that list or into
// PlaylistCommand calls. Deleting and reordering change the list box first, and
// RebuildListFromListBox then writes the new order back; loading and adding change the play list
// first, and Refresh then refills the box. The sound thread shares the list, so rebuilding,
// clearing and appending hold CSoundFileAccessLock in an inner block that ends before the next
// method takes the lock itself. The single window lives in g_form, and the main timer keeps its
// caption and current entry up to date through PLAYLIST_UpdateFormCaption.
constexpr int kHelpTopic = 1405;
const char* const kPlaylistFilter = "Audio Playlists (*.m3u *.M3U)";
const char* const kAudioFilter = "Audio files (wav,mp3,ogg) (*.wav *.WAV *.mp3 *.MP3 *.ogg *.OGG)";

// Set by PLAYLIST_ShowForm and reset by PLAYLIST_CloseForm. Closing the window by its frame only
// hides it, so the pointer stays valid until then.
TPlayListForm* g_form = nullptr;

// What the window shows of the list beside its entries, read at once under the sound thread's
// file lock: the thread moves the current index on while it plays the list.
struct T_ShownState {
    int32_t Count;
    int32_t CurrentIndex;
    int32_t Playing;
    int32_t Position;
    int32_t Duration;
};

// Copies all values under one lock, so that count, index and times belong to the same moment. The
// lock is gone again when the function returns, before a widget is touched.
T_ShownState ShownState()
{
    const CSoundFileAccessLock lock;
    const T_PLAYLIST& l = AudioPlayList;
    return {l.Count, l.CurrentIndex, l.Playing, l.Position, l.Duration};
}

// Negative times show as zero. The hours do not wrap at a day: 3725 gives "01:02:05" and 360000
// gives "100:00:00".
QString HoursMinutesSeconds(int32_t seconds)
{
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60,
                  seconds % 60);
    return QString::fromLatin1(text);
}

QPushButton* AddButton(QLayout* layout, QWidget* parent, const char* name, const QString& text,
                       const QString& hint)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    layout->addWidget(button);
    return button;
}

}  // namespace

TPlayListForm::TPlayListForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PlayListForm"));
    setWindowTitle(QStringLiteral("Telvoro Playlist"));
    setMinimumSize(240, 160);

    PL = new QListWidget(this);
    PL->setObjectName(QStringLiteral("PL"));
    PL->setSelectionMode(QAbstractItemView::SingleSelection);
    // Dragging moves only the item in the box; the play list follows through the rowsMoved
    // connection below.
    PL->setDragDropMode(QAbstractItemView::InternalMove);  // automatic dragging
    PL->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: blue; color: white; }"));
    Info1 = new QLabel(this);
    Info1->setObjectName(QStringLiteral("Info1"));

    auto* buttons = new QHBoxLayout;
    connect(AddButton(buttons, this, "Btn_Load", tr("Load"), tr("Load or create a playlist")),
            &QPushButton::clicked, this, &TPlayListForm::Btn_LoadClick);
    connect(AddButton(buttons, this, "Btn_Add", tr("Add"), tr("add files to the playlist")),
            &QPushButton::clicked, this, &TPlayListForm::Btn_AddClick);
    connect(AddButton(buttons, this, "Btn_Save", tr("Save"), tr("Save playlist")),
            &QPushButton::clicked, this, &TPlayListForm::Btn_SaveClick);
    connect(AddButton(buttons, this, "Btn_Start", tr("Start"), tr("Play the selected entry")),
            &QPushButton::clicked, this, &TPlayListForm::Btn_StartClick);
    connect(AddButton(buttons, this, "Btn_Stop", tr("Stop"), tr("Stop playing")),
            &QPushButton::clicked, this, &TPlayListForm::Btn_StopClick);
    auto* edit = new QHBoxLayout;
    connect(AddButton(edit, this, "Btn_Delete", tr("Delete"), tr("Remove the selected entry")),
            &QPushButton::clicked, this, &TPlayListForm::Btn_DeleteClick);
    connect(AddButton(edit, this, "Btn_MoveUp", tr("Up"), tr("Move the selected entry up")),
            &QPushButton::clicked, this, &TPlayListForm::Btn_MoveUpClick);
    connect(AddButton(edit, this, "Btn_MoveDown", tr("Down"), tr("Move the selected entry down")),
            &QPushButton::clicked, this, &TPlayListForm::Btn_MoveDownClick);
    connect(AddButton(edit, this, "Btn_Help", tr("Help"), tr("Help")), &QPushButton::clicked,
            this, &TPlayListForm::Btn_HelpClick);
    edit->addWidget(Info1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(PL, 1);
    layout->addLayout(edit);

    connect(PL, &QListWidget::itemDoubleClicked, this, [this] { PLDblClick(); });
    connect(PL, &QListWidget::currentRowChanged, this, [this] { UpdateInfo(); });
    // A drag and drop inside the list box has moved an item: the list follows the list box.
    connect(PL->model(), &QAbstractItemModel::rowsMoved, this,
            [this] { RebuildListFromListBox(); }, Qt::QueuedConnection);
}

void TPlayListForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Refresh();
}

// The names are copied under the lock and the widgets are filled after it is released, so the
// sound thread does not wait for the drawing.
void TPlayListForm::Refresh()
{
    QStringList names;
    {
        // The sound thread moves along the list while it plays it.
        const CSoundFileAccessLock lock;
        const T_PLAYLIST& list = AudioPlayList;
        // Bounded by the array limit as well as by Count, so that a Count above the limit cannot
        // lead past it.
        for (int32_t i = 0; i < list.Count && i < PLAYLIST_MAX_ENTRIES; ++i) {
            names.append(QString::fromUtf8(list.Entries[i].Name));
        }
        // UpdateCaption compares against this to see whether the green mark has to move.
        shownCurrentIndex_ = list.CurrentIndex;
    }
    // Must be read before clear(), which resets the current row to -1. The selection is kept by
    // row number, not by name.
    int selected = PL->currentRow();
    // Keeps clear() and setCurrentRow() from calling UpdateInfo on a half-filled box; it is called
    // once by hand at the end.
    const QSignalBlocker block(PL);
    PL->clear();
    PL->addItems(names);
    // With row 4 selected and three entries left, row 2 is selected. An empty list gives -1, and
    // then nothing is.
    if (selected >= PL->count()) selected = PL->count() - 1;
    if (selected >= 0) PL->setCurrentRow(selected);
    PaintItems();
    UpdateInfo();
}

// Marks the current entry green, separately from the blue selection. The other rows get an empty
// brush, which removes an earlier mark; an index outside the rows marks none.
void TPlayListForm::PaintItems()
{
    const int current = GetPlayListIndex(&AudioPlayList);
    for (int i = 0; i < PL->count(); ++i) {
        PL->item(i)->setBackground(i == current ? QBrush(Qt::green) : QBrush());
    }
}

void TPlayListForm::UpdateInfo()
{
    const T_ShownState list = ShownState();
    // Counts from 1 and prefers the selected row. With nothing selected, current index 2 of 5
    // entries shows "3 / 5".
    const int shown = PL->currentRow() >= 0 ? PL->currentRow() + 1 : list.CurrentIndex + 1;
    Info1->setText(QStringLiteral("%1 / %2").arg(shown).arg(list.Count));
}

// Runs on every timer call while the window is visible, so the box is refilled only if the current
// index has moved since the last Refresh. Index 2 playing at 65 seconds gives "playing track #3
// 00:01:05".
void TPlayListForm::UpdateCaption()
{
    const T_ShownState list = ShownState();
    if (list.CurrentIndex != shownCurrentIndex_) Refresh();
    setWindowTitle(QStringLiteral("Playlist : %1%2 %3 / %4")
                       .arg(list.Playing != 0 ? QStringLiteral("playing track #")
                                              : QStringLiteral("paused, track #"))
                       .arg(list.CurrentIndex + 1)
                       .arg(HoursMinutesSeconds(list.Position))
                       .arg(HoursMinutesSeconds(list.Duration)));
}

// The box is the source here: the list is cleared and its entries are added again by name, in row
// order. After a drag this runs through a queued connection, so the drop has finished before
// Refresh clears the items it worked on.
void TPlayListForm::RebuildListFromListBox()
{
    {
        const CSoundFileAccessLock lock;
        T_PLAYLIST& list = AudioPlayList;
        // Saved before PLAYLIST_Clear and put back once the entries are there again. It is the
        // number that is kept, so PLAYLIST_CheckIndex follows in case the list has become shorter.
        const int32_t current = list.CurrentIndex;
        PLAYLIST_Clear(&list);
        for (int i = 0; i < PL->count(); ++i) {
            const QByteArray name = PL->item(i)->text().toUtf8();
            PLAYLIST_Add(&list, name.constData(), 0, PLAYLIST_ADD_APPEND);
        }
        list.CurrentIndex = current;
        PLAYLIST_CheckIndex(&list);
        list.Count = std::min<int32_t>(list.Count, PL->count());
        list.Modified = 1;
    }
    Refresh();
}

// Prefers the folder of the play-list file, then that of the first entry, then the data folder.
// "/music/a.m3u" gives "/music"; a name starting with "http:" has no folder and leads straight to
// the data folder.
QString TPlayListForm::InitialFolder() const
{
    const T_PLAYLIST& list = AudioPlayList;
    const char* from = list.PlaylistName[0] != '\0' ? list.PlaylistName
                       : list.Entries[0].Name[0] != '\0' ? list.Entries[0].Name
                                                         : nullptr;
    if (from != nullptr && !QString::fromUtf8(from).startsWith(QStringLiteral("http:"))) {
        return QFileInfo(QString::fromUtf8(from)).absolutePath();
    }
    return QString::fromStdString(CFG_GetDataSubfolder(""));
}

// Appends only; Btn_LoadClick empties the list beforehand. Names without an extension are passed
// over.
void TPlayListForm::TakeChosenFiles(const QStringList& files)
{
    {
        const CSoundFileAccessLock lock;
        T_PLAYLIST& list = AudioPlayList;
        int taken = 0;
        for (const QString& file : files) {
            // Counts the chosen names, not the entries they bring: a play list with fifty entries
            // counts as one.
            if (++taken > PLAYLIST_MAX_ENTRIES) break;
            const QByteArray name = file.toUtf8();
            if (file.endsWith(QStringLiteral(".m3u"), Qt::CaseInsensitive)) {
                // The list takes the file's name only if the load reports success, so of several
                // chosen play lists the last one that loaded gives the name.
                if (PLAYLIST_LoadFromFile(&list, name.constData(), PLAYLIST_LOAD_APPEND)) {
                    std::snprintf(list.PlaylistName, sizeof list.PlaylistName, "%s", name.constData());
                }
            } else if (!QFileInfo(file).suffix().isEmpty()) {
                PLAYLIST_Add(&list, name.constData(), 0, PLAYLIST_ADD_APPEND);
            }
        }
        list.Modified = 1;
    }
    Refresh();
}

// The dialog runs before the lock is taken, so the sound thread is not held up while the user
// chooses, and a cancelled dialog leaves the old list as it was.
void TPlayListForm::Btn_LoadClick()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, tr("Select a playlist or file(s) to build one"), InitialFolder(),
        QStringLiteral("%1;;%2").arg(QLatin1String(kPlaylistFilter), QLatin1String(kAudioFilter)));
    if (files.isEmpty()) return;
    {
        const CSoundFileAccessLock lock;
        PLAYLIST_Clear(&AudioPlayList);
    }
    TakeChosenFiles(files);
}

void TPlayListForm::Btn_AddClick()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, tr("Append file(s) to audio playlist"), InitialFolder(),
        QStringLiteral("%1;;%2").arg(QLatin1String(kPlaylistFilter), QLatin1String(kAudioFilter)));
    if (!files.isEmpty()) TakeChosenFiles(files);
}

void TPlayListForm::Btn_SaveClick()
{
    T_PLAYLIST& list = AudioPlayList;
    QFileDialog dialog(this, tr("Save audio playlist"), QString::fromUtf8(list.PlaylistName),
                       QLatin1String(kPlaylistFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets this one: "mix" becomes "mix.m3u".
    dialog.setDefaultSuffix(QStringLiteral("m3u"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QByteArray name = dialog.selectedFiles().first().toUtf8();
    // The chosen name becomes the list's own, so the next save suggests it and InitialFolder opens
    // the dialogs in its folder.
    std::snprintf(list.PlaylistName, sizeof list.PlaylistName, "%s", name.constData());
    PLAYLIST_SaveToFile(&list, list.PlaylistName);
}

// Makes the selected row current, or keeps the current index when nothing is selected. The index
// is read under the same lock, and PlaylistCommand is called after the lock has been released.
void TPlayListForm::Btn_StartClick()
{
    int32_t index = 0;
    {
        const CSoundFileAccessLock lock;
        if (PL->currentRow() >= 0) PLAYLIST_SetCurrentIndex(&AudioPlayList, PL->currentRow());
        index = AudioPlayList.CurrentIndex;
    }
    PlaylistCommand(&AudioPlayList, 1, index);
    Refresh();
}

void TPlayListForm::PLDblClick()
{
    if (PL->currentRow() < 0) return;
    PlaylistCommand(&AudioPlayList, 1, PL->currentRow());
    Refresh();
}

void TPlayListForm::Btn_StopClick()
{
    PlaylistCommand(&AudioPlayList, 2, 0);
    Refresh();
}

// takeItem hands the item over to the caller, so it must be deleted here. The play list is then
// rebuilt from the remaining rows.
void TPlayListForm::Btn_DeleteClick()
{
    const int row = PL->currentRow();
    if (row < 0) return;
    delete PL->takeItem(row);
    RebuildListFromListBox();
}

// Taking and inserting an item does not raise rowsMoved, so the rebuild is called directly. Row 0
// and "no selection" do nothing.
void TPlayListForm::Btn_MoveUpClick()
{
    const int row = PL->currentRow();
    if (row <= 0) return;
    PL->insertItem(row - 1, PL->takeItem(row));
    // The selection goes along with the item, so that repeated clicks move the same entry further.
    PL->setCurrentRow(row - 1);
    RebuildListFromListBox();
}

void TPlayListForm::Btn_MoveDownClick()
{
    const int row = PL->currentRow();
    if (row < 0 || row >= PL->count() - 1) return;
    // The item is taken out before the insertion, so row + 1 counts in the shortened list. Moving
    // A in A B C leaves B C, and inserting at 1 gives B A C.
    PL->insertItem(row + 1, PL->takeItem(row));
    PL->setCurrentRow(row + 1);
    RebuildListFromListBox();
}

void TPlayListForm::Btn_HelpClick()
{
    HELP_ShowTopic(kHelpTopic);
}

TPlayListForm* PLAYLIST_Form()
{
    return g_form;
}

// The saved position is applied only on creation; a window that was merely hidden comes back where
// it was.
bool PLAYLIST_ShowForm()
{
    if (g_form == nullptr) {
        g_form = new TPlayListForm();
        // Closing must only hide the window, because g_form still points to it.
        g_form->setAttribute(Qt::WA_DeleteOnClose, false);
        PLAYLIST_ApplyWindowSettings(g_form);
    }
    g_form->show();
    g_form->raise();
    return g_form->isVisible();
}

void PLAYLIST_CloseForm()
{
    if (g_form == nullptr) return;
    // Must come before close(): a hidden window is stored as not visible and its position is not
    // recorded.
    PLAYLIST_SaveWindowSettings(g_form);
    g_form->close();
    delete g_form;
    g_form = nullptr;
}

// The argument is unused, as the window reads AudioPlayList itself. A hidden window needs no
// update because showEvent refreshes it.
void PLAYLIST_UpdateFormCaption(T_PLAYLIST* /*list*/)
{
    if (g_form != nullptr && g_form->isVisible()) g_form->UpdateCaption();
}

void PLAYLIST_ApplyWindowSettings(QWidget* window)
{
    T_WindowPosition& saved = UConfig.Playlist;
    int32_t left = saved.Left;
    int32_t top = saved.Top;
    // A saved width of 100 becomes the minimum of 240, and 5000 becomes 2048.
    int32_t width = std::clamp<int32_t>(saved.Width, window->minimumWidth(), 2048);
    int32_t height = std::clamp<int32_t>(saved.Height, window->minimumHeight(), 2048);
    const T_WindowPosition current{window->x(), window->y(), window->width(), window->height(), 0, 0};
    CFG_ClampWindowRect(&left, &top, &width, &height, &current);
    window->setGeometry(left, top, width, height);
}

void PLAYLIST_SaveWindowSettings(QWidget* window)
{
    T_WindowPosition& saved = UConfig.Playlist;
    if (window->isVisible() && !window->isMinimized()) {
        saved.Left = window->x();
        saved.Top = window->y();
        saved.Width = window->width();
        saved.Height = window->height();
        saved.Visible = 1;
        saved.FormStyle = static_cast<int32_t>(window->windowState());
    } else {
        // The last stored rectangle is left alone, so the position survives closing while hidden
        // or minimised.
        saved.Visible = 0;
    }
}
