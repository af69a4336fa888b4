// The program's start-up steps, shared by its entry and the start-up probe
// that measures it, so the probe times exactly what the program does.
#pragma once

class TForm1;

// The classic look the layout was made for: group captions sit on their
// frame, so the controls at the top of each group stay clear of it. Needs
// the QApplication.
void UseClassicStyle();

// Places the window centred on its screen by its outer size (title bar and
// frame included), then shows it.
void ShowCentred(TForm1& form);
