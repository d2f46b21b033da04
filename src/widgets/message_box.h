#pragma once
// Makes show_message show a real message box (modal to the active window). Messages sent from
// other threads wait until the user has closed the box, as a blocking call would.
void install_message_box_sink();
