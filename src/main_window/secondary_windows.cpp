// The account window and the version window, opened from the main window's menu bar.

#include "main_window/form1.h"

#include "dialogs/form2.h"
#include "dialogs/frm_about.h"

namespace korv {

// Both windows are shown without modality while this window is disabled; each enables it again
// when it closes, however it is closed. Each deletes itself on closing.

void Form1::mnuAcount_Click() {
    setEnabled(false);
    (new Form2(this))->show();
}

void Form1::MnuAbout_Click() {
    setEnabled(false);
    (new frmAbout(this))->show();
}

}  // namespace korv
