// ListenWindow: the embedded browser that plays the audio of the last parse;
// and the handler of its created event, which receives the window
// (main_window.h tells how a form's header declares its handlers).
#pragma once

#include "foundation/gui/browser_box.h"
#include "foundation/gui/window.h"

namespace pindrel {

class ListenWindow : public Window {
  Q_OBJECT

 public:
  ListenWindow();

  BrowserBox* 超文本浏览框1;  // the browser box that plays the MP3 in the player at the player address
};

// The handler of ListenWindow's created event (result_actions.cpp).
void InitListenWindow(ListenWindow& window);  // ListenWindow created

}  // namespace pindrel
