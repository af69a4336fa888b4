// The program's start-up steps, shared by its entry, the window's test
// suites and the start-up probe that measures it, so that each of them runs
// the window under exactly what the program sets up.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

class QIcon;
class TForm1;

// The window's outer size (title bar and frame included) at 96 dpi.
inline constexpr QSize kWindowOuterSize(734, 521);

// What the program sets up on its QApplication before the window exists:
//   - the classic look the layout was made for (group captions sit on their
//     frame, so the controls at the top of each group stay clear of it);
//   - Qt's own German texts (context menus, standard buttons), whatever the
//     user's locale: the window speaks German;
//   - the program's icon for every window, the message boxes included.
// Needs the QApplication.
void SetUpApplication();

// The program's icon in all its sizes, from the resources built in.
QIcon ApplicationIcon();

// Where a window of `outerSize` goes on `available`: centred along each axis
// where it fits, at the available area's left or top edge where it does not,
// so that its title bar is always on the screen.
QPoint WindowPlacement(const QRect& available, const QSize& outerSize);

// Places the window by WindowPlacement on its screen's available area, then
// shows it.
void ShowCentred(TForm1& form);

// The program's command line after its name: a chain file to open (the
// first argument; Qt's own options are not taken). Its texts and ticks are
// in the fields before the start-up tick, which draws them; a file that
// cannot be opened leaves the window's defaults and shows why.
void OpenStartFile(TForm1& form, const QStringList& arguments);
