// The account window and the version window, opened from the main window's menu bar.

#include "main_window/form1.h"

namespace korv {

void Form1::mnuAcount_Click() {}

void Form1::MnuAbout_Click() {}

}  // namespace korv
